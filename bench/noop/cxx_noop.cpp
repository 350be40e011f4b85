// A program that does nothing, linked with the C++ runtime (kept as a needed
// library by its link options): what every C++ process of this build pays
// before its own libraries.
int main() { return 0; }
