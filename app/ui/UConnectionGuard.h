#pragma once

namespace qm {

class TUniConnection;

// The window's own uses of a connection (a statement, the schema tree, a wizard) wait until
// work on another thread has left it: while it is busy this tells the user so and answers
// false. No connection counts as free.
bool CheckConnectionFree(const TUniConnection* connection);

}  // namespace qm
