//===- kelvora/view/ViewCommand.h - The view subcommand -------------------===//
///
/// \file
/// `kelvora view`, the one subcommand that needs the desktop: it lives with
/// the viewer, above the core's subcommands (Commands.h), so that nothing
/// but the program links SDL and X11.
///
//===----------------------------------------------------------------------===//
#pragma once

#include "Commands.h"
#include "view/Viewer.h"

/// Shows a document, or what a script makes, in desktop windows until the
/// person quits; see view/Viewer.h. Raises as RunViewer does, and
/// ScriptError or HostError for a script that cannot be loaded.
void ViewCommand(const CommonOptions& options, const ViewOptions& request);
