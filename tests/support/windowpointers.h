#pragma once

// Sets every process-wide window pointer, and the version check's network manager, back to
// null: the windows they point to belong to a test, which is about to delete them.
void clearWindowPointers();

// Clears the window pointers when it goes out of scope. Declared after the windows it guards,
// it runs before they are deleted, so no pointer outlives its window.
class WindowPointersReset
{
public:
    WindowPointersReset() = default;
    ~WindowPointersReset() { clearWindowPointers(); }
    WindowPointersReset(const WindowPointersReset &) = delete;
    WindowPointersReset &operator=(const WindowPointersReset &) = delete;
};
