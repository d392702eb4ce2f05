// Prints the unit that kestovar -install writes, for a program at the path given, so that the
// package ships the very same text.
#include <cstdio>

#include "service/service_install.h"

int main(int argc, char** argv) {
    if (argc != 2 || argv[1][0] != '/') {
        std::fputs("usage: vantrel-unit-text /absolute/path/of/kestovar\n", stderr);
        return 2;
    }
    std::fputs(vantrel::service::UnitText(argv[1]).c_str(), stdout);
    return 0;
}
