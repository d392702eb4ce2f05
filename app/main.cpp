/*
 * Passes the command line to RunVantrel, whose result becomes the exit status.
 */
#include "app/vantrel_program.h"

int main(int argc, char** argv) { return vantrel::app::RunVantrel(argc, argv); }
