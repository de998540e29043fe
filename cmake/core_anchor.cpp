// relaystrip_core gathers the per-folder core libraries into one link target.
namespace relaystrip {
extern const char kCoreName[] = "relaystrip_core";
}
