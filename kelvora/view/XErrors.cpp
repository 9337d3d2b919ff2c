//===- kelvora/view/XErrors.cpp - X errors SDL leaves fatal ---------------===//

#include "view/XErrors.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <cassert>

namespace {

XErrorHandler gHandlerBefore = nullptr;

int passOverVanishedWindows(Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow && error->request_code == X_SendEvent)
    return 0;
  return gHandlerBefore(display, error);
}

} // namespace

void PassOverEventsSentToVanishedWindows() {
  assert(!gHandlerBefore && "the handler is installed once");
  // Xlib answers its default handler when none was set before.
  gHandlerBefore = XSetErrorHandler(passOverVanishedWindows);
}
