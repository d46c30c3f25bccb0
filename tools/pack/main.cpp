#include "tools/pack/pack.h"

int main(int argc, char** argv) { return vesko::pack::Main(argc, argv); }
