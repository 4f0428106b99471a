/*
 * Enters the temporary directory on construction, and goes back only when entering succeeded.
 */
#include "support/scratchdir.h"

#include <QDir>

ScratchDir::ScratchDir() : previous(QDir::currentPath())
{
    entered = dir.isValid() && QDir::setCurrent(dir.path());
}

ScratchDir::~ScratchDir()
{
    if (entered)
        QDir::setCurrent(previous);
}
