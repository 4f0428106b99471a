#pragma once

#include <QtGlobal>

// Made just before the application object and ended right after it. When Qt finds no display
// to connect to it aborts with a hint at reinstalling the program; until end(), that case ends
// the process instead with one line saying that no display was found and exit status 1. Other
// messages Qt writes meanwhile are passed on unchanged at end().
class DisplayCheck
{
public:
    DisplayCheck();
    ~DisplayCheck();
    void end();
    DisplayCheck(const DisplayCheck &) = delete;
    DisplayCheck &operator=(const DisplayCheck &) = delete;
};
