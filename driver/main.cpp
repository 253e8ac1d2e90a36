// The ohmlet executable.
#include "driver/probe.h"

int main(int argc, char** argv) { ohmlet::Main(argc, argv); }
