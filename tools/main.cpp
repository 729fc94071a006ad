// Writes every generated resource below the folder given on the command line (normally resources/).
// The output is the same on every run, so the committed files can be checked against it.
#include "tools/ResourceGenerator.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: %s <resources folder>\n", qPrintable(arguments.value(0)));
        return 2;
    }
    QString error;
    if (!ResourceGenerator::writeAll(arguments[1], error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
