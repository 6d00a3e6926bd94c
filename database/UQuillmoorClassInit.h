#pragma once

namespace qm {

// The dialect and the date-format parser of every database kind, for SQL
// files and type maps.
void RegisterQuillmoorClasses();

// Every registration of the database classes; start-up calls it once
// (calling it again does no harm).
void RegisterDatabaseClasses();

}  // namespace qm
