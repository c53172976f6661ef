/*
 * Passes the command line to RunMain and exits with its code.
 */
#include "driver/run.h"

int main(int argc, char** argv) { return vestrak::RunMain(argc, argv); }
