#include <cstdio>

int main(int argc, char** argv) {
    std::printf("quendle\n");
    return 0;
}
