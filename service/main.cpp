#include <string>
#include <vector>

#include "service/kestovar.h"

int main(int argc, char** argv) {
    return vantrel::service::KestovarMain(std::vector<std::string>(argv, argv + argc));
}
