#pragma once

// Installs the XML window as the opener and creator of XML documents.
namespace XMLViewerShell {

void Install();

}  // namespace XMLViewerShell
