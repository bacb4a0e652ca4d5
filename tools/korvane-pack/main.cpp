// Placeholder until the packer lands.
#include <cstdio>
int main() { return 0; }
