// Linked into every program of a sanitizer build (see the top CMakeLists.txt), so the suppressions
// reach the processes tests and scripts start as well as the test binaries. Only leaks inside
// system libraries are listed: anything of ours that leaks still fails.
extern "C" const char* __lsan_default_suppressions()
{
    // fontconfig keeps its configuration and caches for the life of the process; libvorbisenc
    // 1.3.7 loses a 2,848-byte block of every six-channel encoder it sets up, however it is
    // cleared (the test sounds of the decoder tests are made so).
    return "leak:libfontconfig.so\n"
           "leak:vorbis_encode_setup_init\n";
}

// The tests read the programs' stderr: the list of suppressions used would be a message of its own.
extern "C" const char* __lsan_default_options()
{
    return "print_suppressions=0";
}
