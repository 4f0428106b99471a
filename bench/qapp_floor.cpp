// The floor for a second start: a Qt widget program that only constructs its application
// object, as every Qt GUI program must before it can do anything, and ends.
#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    return 0;
}
