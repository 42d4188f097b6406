namespace fendral::viewport {

namespace {

// Local to this file: the same name elsewhere is no clash.
struct Config {
    const char* text = "{";
};

void helper()
{
}

struct LocalOnly {};

} // namespace

} // namespace fendral::viewport
