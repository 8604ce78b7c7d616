#include <cstdio>
int main() { std::puts("corvanta"); return 0; }
