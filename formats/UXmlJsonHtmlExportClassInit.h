#pragma once

namespace qm {

// Registers the XML, JSON and HTML export option models by their
// unit-qualified names ("UXmlExportOptions.TXmlExportOptions",
// "UJsonExportOptions.TJsonExportOptions",
// "UHtmlExportOptions.THtmlExportOptions"). Called once at start-up.
void RegisterXmlJsonHtmlExportClasses();

}  // namespace qm
