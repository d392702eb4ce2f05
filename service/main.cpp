#include <malloc.h>

#include <string>
#include <vector>

#include "service/kestovar.h"

int main(int argc, char** argv) {
    // kestovar allocates almost nothing after start-up; one malloc arena instead of one per thread keeps
    // the collector thread from costing a resident arena of its own.
    mallopt(M_ARENA_MAX, 1);
    return vantrel::service::KestovarMain(std::vector<std::string>(argv, argv + argc));
}
