/* A trigger action that does nothing: the floor of starting a program. */
int main(void) { return 0; }
