namespace fendral::tools {
namespace {
struct LocalOnly {};
} // namespace
} // namespace fendral::tools
