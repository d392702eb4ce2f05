/*
 * Hands the command line to RunSaver and returns its status.
 */
#include "saver/saver_app.h"

int main(int argc, char** argv) { return vantrel::saver::RunSaver(argc, argv); }
