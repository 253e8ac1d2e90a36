// The ohmlet executable.
#include "driver/start_up.h"

int main(int argc, char** argv) { ohmlet::driver::Main(argc, argv); }
