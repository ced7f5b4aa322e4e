// Placeholder until the console core lands.
namespace sim {
int consoleStatePlaceholder() { return 0; }
}
