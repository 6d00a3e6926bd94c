#pragma once

namespace qm {

class TDBObjectFactory;

// The DB objects of the application, set at start-up; the application owns
// them. Source and target are the same object when they share one.
inline TDBObjectFactory* SourceDBObject = nullptr;
inline TDBObjectFactory* TargetDBObject = nullptr;

}  // namespace qm
