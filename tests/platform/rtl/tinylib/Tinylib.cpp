// A module with one entry point, loaded and unloaded by the tests.
extern "C" __attribute__((visibility("default"))) int TinyAnswer()
{
    return 42;
}
