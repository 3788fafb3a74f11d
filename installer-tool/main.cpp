// Pakrun's entry point.
#include "installer-tool/TVKPakrunMain.h"

int main(int argc, char **argv) { return pravon::TVKPakrunMain(argc, argv); }
