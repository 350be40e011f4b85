// The entry point of a program with windows.
#include "afxwin.h"

int main(int argc, char** argv) { return AfxWinMain(argc, argv); }
