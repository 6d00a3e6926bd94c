#pragma once

class QWidget;

namespace qm::UPageReads {

// The wizard pages whose part is reading its file on a background task. A run started from a
// session whose source page has not read its file yet would share the page's document, so the
// wizard waits for the page. GUI thread only; a page is only compared, never reached.
void SetReading(const QWidget* page, bool reading);
bool Reading(const QWidget* page);

}  // namespace qm::UPageReads
