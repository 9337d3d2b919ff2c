//===- kelvora/view/XErrors.h - X errors SDL leaves fatal -----------------===//
///
/// \file
/// SDL's X11 driver wakes a waiting event loop by sending an event to the
/// program's newest window through a second connection to the server. When
/// that window is being closed, the server may destroy it (a request on the
/// first connection) before it delivers the wake-up (one on the second), and
/// the wake-up fails with BadWindow; Xlib's default handling of any error is
/// to end the program.
///
//===----------------------------------------------------------------------===//
#pragma once

/// Passes over a BadWindow error of an event sent to a window, which only
/// ever means the window had gone (the program sends events to no window of
/// anyone else's); every other error goes on to the handler installed before.
/// Call once, before SDL's video starts: SDL's X11 driver chains its own
/// handler to the one it finds and puts that one back as it ends, before it
/// closes the second connection, which is where the failures are reported.
void PassOverEventsSentToVanishedWindows();
