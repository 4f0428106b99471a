#pragma once

// Whether an assistive technology asks the desktop for accessible applications.
namespace ScreenReader
{
// True when the accessibility bus says that an assistive technology runs (its IsEnabled or
// ScreenReaderEnabled), or when the user has asked Qt to expose the program always
// (QT_LINUX_ACCESSIBILITY_ALWAYS_ON): the same rule by which Qt exposes the program's widgets.
// False without a session bus or without an accessibility bus, within 3 s at most.
bool running();
} // namespace ScreenReader
