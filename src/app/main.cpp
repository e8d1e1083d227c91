#include <cstdio>

int main() {
  std::puts("zolu-phone: front ends not built yet");
  return 0;
}
