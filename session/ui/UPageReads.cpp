/*
 * Tracks which pages are reading by holding a page's pointer once for each read under way.
 */
#include "session/ui/UPageReads.h"

#include <algorithm>
#include <vector>

namespace qm::UPageReads {

namespace {

std::vector<const QWidget*>& Pages() {
    static std::vector<const QWidget*> pages;  // a page once per read under way
    return pages;
}

}  // namespace

void SetReading(const QWidget* page, bool reading) {
    auto& pages = Pages();
    if (reading) {
        pages.push_back(page);
        return;
    }
    // Takes out a single entry: after two starts and one end the page still counts as reading. An
    // end without a start changes nothing.
    const auto it = std::find(pages.begin(), pages.end(), page);
    if (it != pages.end()) pages.erase(it);
}

bool Reading(const QWidget* page) {
    const auto& pages = Pages();
    return std::find(pages.begin(), pages.end(), page) != pages.end();
}

}  // namespace qm::UPageReads
