#include "engine/assets/component_registry.h"
#include "engine/audio/audio_listener.h"
#include "engine/audio/audio_source.h"
#include "engine/navigation/nav_mesh_agent.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/image.h"
#include "engine/ui/joystick.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"

// Engine modules' component types by name, for scene files. One line per type, grouped by
// module, e.g. `registry.Register<BoxCollider>();` with the module's header included above.

namespace engine {

void RegisterEngineComponents(ComponentRegistry& registry) {
    // navigation
    registry.Register<NavMeshAgent>();
    // ui
    registry.Register<Canvas>();
    registry.Register<RectTransform>();
    registry.Register<Text>();
    registry.Register<Image>();
    registry.Register<Slider>();
    registry.Register<Button>();
    registry.Register<CanvasGroup>();
    registry.Register<Joystick>();
    // audio
    registry.Register<AudioListener>();
    registry.Register<AudioSource>();
}

}  // namespace engine
