// A library without a version export.
extern "C" __attribute__((visibility("default"))) int SomethingElse()
{
    return 1;
}
