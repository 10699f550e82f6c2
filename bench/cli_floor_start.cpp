// The start-up floor of a Qt command line: the application object made and
// the program ended. Built by cli_alone.py, once linked to Qt Core alone and
// once also to the modules the command line links.

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    qputenv("QT_NO_GLIB", "1"); // as hygrobench-cli runs
    QCoreApplication app(argc, argv);
    return 0;
}
