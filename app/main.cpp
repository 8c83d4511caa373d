/*
 * Passes the command line on and returns the host's exit status.
 */
#include "app/HostMain.h"

int main(int argc, char** argv) { return runGameHost(argc, argv); }
