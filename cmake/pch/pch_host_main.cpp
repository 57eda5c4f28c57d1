// Hosts the shared precompiled header of the executables.
int main() { return 0; }
