//===- tests/e2e/RecoveryDocument.h - The document recovery tests change --===//
#pragma once

#include <string>
#include <vector>

namespace e2e {

/// Makes demo.kvd: window main (320x240) holding frame left at 20,40
/// (120x100), with nothing active, so a click on it and a resize of main
/// are both unsaved changes.
inline const std::vector<std::string> kRecoveryDocumentScript = {
    "srand 7", "new demo.kvd", "window main 320x240", "frame left in main at 20,40 size 120x100",
    "save"};

} // namespace e2e
