#include "player/player.h"

int main(int argc, char** argv) { return vesko::player::Main(argc, argv); }
