// The program that owns the test programs' shared precompiled header; its
// main is GoogleTest's.
