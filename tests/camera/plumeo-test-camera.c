/*
 * SPDX-License-Identifier: GPL-3.0-or-later
 * SPDX-FileCopyrightText: 2026 The Plumeo developers
 */

/*
 * A test camera for machines without one: a GStreamer plugin whose device provider announces
 * cameras that Qt Multimedia's GStreamer back-end lists (QMediaDevices::videoInputs()) and opens
 * (QCamera) like real ones. It runs inside the program that loads it: put the folder holding the
 * built plugin on GST_PLUGIN_PATH (CMake: the global property PLUMEO_TEST_CAMERA_DIR) and set
 * QT_MEDIA_BACKEND=gstreamer.
 *
 * Environment, read when the program first lists its devices (Qt: the first use of QMediaDevices,
 * QCamera or a capture session), so once per process:
 *
 *   PLUMEO_TEST_CAMERAS              how many cameras, 0 to 8 (default 1). Camera N is called
 *                                    "Plumeo Test Camera" (N = 1) or "Plumeo Test Camera N"; that
 *                                    is its QCameraDevice::description(). Camera 1 is the default.
 *                                    (Qt 6.4 numbers the cameras it lists, "0", "1", ..., in order of
 *                                    arrival, for their id(): a replugged camera gets a new one. The
 *                                    stable "plumeo.camera-id" property, "plumeo-test-camera-N", is
 *                                    for GStreamer tools.)
 *   PLUMEO_TEST_CAMERA_UNPLUG_FILE   a path: camera 1 is plugged in while that file exists. Removing
 *                                    it unplugs the camera (Qt's list loses it, with
 *                                    videoInputsChanged; an open camera stops sending frames and
 *                                    posts the error of a camera gone, which Qt 6.4 ignores);
 *                                    creating it again plugs a new camera 1 in. Checked every
 *                                    20 ms.
 *   PLUMEO_TEST_CAMERA_DEAD          camera numbers, comma-separated ("1", "1,3"): these cameras
 *                                    open and start but never send a frame.
 *   PLUMEO_TEST_CAMERA_PATTERN       the picture of the live cameras: a videotestsrc pattern name
 *                                    (default "smpte": colour bars whose top row is, from the left,
 *                                    white, yellow, cyan, green, magenta, red and blue, with a
 *                                    block of noise in the bottom right quarter that changes with
 *                                    every frame).
 *   PLUMEO_TEST_CAMERA_PICTURE       a .jpg, .jpeg or .png file that every live camera shows
 *                                    instead, stretched to the frame, in every frame.
 *   PLUMEO_TEST_CAMERA_SIZES         the frame sizes announced and sent, "WxH,WxH" (default
 *                                    "640x480,1280x720"); each is a YUY2 format at 30 frames a
 *                                    second.
 *
 * A value that does not parse gets a warning on stderr and no camera at all, so that a mistyped
 * test fails where it looks for its camera.
 */

#define PACKAGE "plumeo"
#define GST_PACKAGE_NAME "Plumeo test camera"
#define GST_PACKAGE_ORIGIN "https://github.com/plumeo/plumeo"

#include <gst/gst.h>
#include <pthread.h>
#include <string.h>
#include <time.h>

#define MAX_CAMERAS 8
#define MAX_SIDE 8192
#define UNPLUG_POLL_NS (20 * 1000 * 1000)

/* What the environment asks for; read once by the provider. */
typedef struct {
    int cameras;
    char* unplug_file;
    gboolean dead[MAX_CAMERAS + 1]; /* by camera number */
    char* pattern;
    GBytes* picture; /* the file's bytes */
    gboolean picture_is_png;
    GstCaps* caps;
} Config;

static void config_clear(Config* config) {
    g_clear_pointer(&config->unplug_file, g_free);
    g_clear_pointer(&config->pattern, g_free);
    g_clear_pointer(&config->picture, g_bytes_unref);
    gst_clear_caps(&config->caps);
}

/* A whole number from first to last; NULL or "" counts as missing. */
static gboolean parse_number(const char* text, int first, int last, int* out) {
    if (!text || !*text) return FALSE;
    gint64 value = 0;
    if (!g_ascii_string_to_signed(text, 10, first, last, &value, NULL)) return FALSE;
    *out = (int)value;
    return TRUE;
}

/* The formats the cameras announce and send. Qt lists a format only when its size, pixel format
 * and frame rate are all fixed, and opens the camera with one of them as a caps filter. */
static GstCaps* parse_sizes(const char* text) {
    GstCaps* caps = gst_caps_new_empty();
    char** sizes = g_strsplit(text, ",", -1);
    for (char** size = sizes; *size; ++size) {
        char** sides = g_strsplit(g_strstrip(*size), "x", -1);
        int width = 0, height = 0;
        const gboolean valid = g_strv_length(sides) == 2 && parse_number(sides[0], 1, MAX_SIDE, &width) &&
                               parse_number(sides[1], 1, MAX_SIDE, &height);
        g_strfreev(sides);
        if (!valid) {
            gst_clear_caps(&caps);
            break;
        }
        gst_caps_append_structure(
            caps,
            gst_structure_new("video/x-raw", "format", G_TYPE_STRING, "YUY2", "width", G_TYPE_INT, width,
                              "height", G_TYPE_INT, height, "framerate", GST_TYPE_FRACTION, 30, 1, NULL));
    }
    g_strfreev(sizes);
    if (caps && gst_caps_is_empty(caps)) gst_clear_caps(&caps);
    return caps;
}

static gboolean is_test_pattern(const char* pattern) {
    GstElement* source = gst_element_factory_make("videotestsrc", NULL);
    if (!source) return FALSE;
    GParamSpec* property = g_object_class_find_property(G_OBJECT_GET_CLASS(source), "pattern");
    const gboolean known = property && G_IS_PARAM_SPEC_ENUM(property) &&
                           g_enum_get_value_by_nick(G_PARAM_SPEC_ENUM(property)->enum_class, pattern);
    gst_object_unref(source);
    return known;
}

/* The first element of `names` that is not installed, or NULL. */
static const char* missing_element(const char* const* names) {
    for (; *names; ++names) {
        GstElementFactory* factory = gst_element_factory_find(*names);
        if (!factory) return *names;
        gst_object_unref(factory);
    }
    return NULL;
}

static gboolean has_suffix(const char* path, const char* suffix) {
    char* lower = g_ascii_strdown(path, -1);
    const gboolean has = g_str_has_suffix(lower, suffix);
    g_free(lower);
    return has;
}

/* Fills `config` from the environment; FALSE (with a warning) when a value does not parse. */
static gboolean config_read(Config* config) {
    memset(config, 0, sizeof *config);
    const char* cameras = g_getenv("PLUMEO_TEST_CAMERAS");
    const char* unplug_file = g_getenv("PLUMEO_TEST_CAMERA_UNPLUG_FILE");
    const char* dead = g_getenv("PLUMEO_TEST_CAMERA_DEAD");
    const char* pattern = g_getenv("PLUMEO_TEST_CAMERA_PATTERN");
    const char* picture = g_getenv("PLUMEO_TEST_CAMERA_PICTURE");
    const char* sizes = g_getenv("PLUMEO_TEST_CAMERA_SIZES");

    config->cameras = 1;
    if (cameras && !parse_number(cameras, 0, MAX_CAMERAS, &config->cameras)) {
        g_warning("plumeo test camera: PLUMEO_TEST_CAMERAS=%s is not a number from 0 to %d", cameras,
                  MAX_CAMERAS);
        return FALSE;
    }
    if (unplug_file && *unplug_file) config->unplug_file = g_strdup(unplug_file);
    if (dead && *dead) {
        char** numbers = g_strsplit(dead, ",", -1);
        gboolean valid = TRUE;
        for (char** number = numbers; *number && valid; ++number) {
            int camera = 0;
            valid = parse_number(g_strstrip(*number), 1, MAX_CAMERAS, &camera);
            if (valid) config->dead[camera] = TRUE;
        }
        g_strfreev(numbers);
        if (!valid) {
            g_warning("plumeo test camera: PLUMEO_TEST_CAMERA_DEAD=%s is not a list of camera numbers", dead);
            return FALSE;
        }
    }
    config->pattern = g_strdup(pattern && *pattern ? pattern : "smpte");
    if (!is_test_pattern(config->pattern)) {
        g_warning("plumeo test camera: PLUMEO_TEST_CAMERA_PATTERN=%s is not a videotestsrc pattern",
                  config->pattern);
        return FALSE;
    }
    if (picture && *picture) {
        char* contents = NULL;
        gsize length = 0;
        config->picture_is_png = has_suffix(picture, ".png");
        if (!(has_suffix(picture, ".jpg") || has_suffix(picture, ".jpeg") || config->picture_is_png) ||
            !g_file_get_contents(picture, &contents, &length, NULL)) {
            g_warning("plumeo test camera: PLUMEO_TEST_CAMERA_PICTURE=%s is not a JPEG or PNG file", picture);
            return FALSE;
        }
        config->picture = g_bytes_new_take(contents, length);
    }
    const char* const elements[] = {"appsrc",
                                    "valve",
                                    "videoconvert",
                                    "videoscale",
                                    "capsfilter",
                                    "imagefreeze",
                                    config->picture_is_png ? "pngdec" : "jpegdec",
                                    NULL};
    const char* missing = missing_element(elements);
    if (missing) {
        g_warning("plumeo test camera: the GStreamer element %s is missing (tools/install-deps.sh)", missing);
        return FALSE;
    }
    config->caps = parse_sizes(sizes && *sizes ? sizes : "640x480,1280x720");
    if (!config->caps) {
        g_warning("plumeo test camera: PLUMEO_TEST_CAMERA_SIZES=%s is not a list of sizes like 640x480",
                  sizes);
        return FALSE;
    }
    return TRUE;
}

/* ---- The device: one camera as Qt sees it ---------------------------------------------------- */

#define PLUMEO_TYPE_TEST_CAMERA (plumeo_test_camera_get_type())
G_DECLARE_FINAL_TYPE(PlumeoTestCamera, plumeo_test_camera, PLUMEO, TEST_CAMERA, GstDevice)

struct _PlumeoTestCamera {
    GstDevice parent;
    gboolean dead;
    char* pattern;
    GBytes* picture; /* or NULL for the pattern */
    gboolean picture_is_png;
    /* The valves of the sources made from this device, to stop them when it is unplugged. Elements
     * are made on the application's thread and unplugged on the provider's. (POSIX locks here and
     * below: ThreadSanitizer sees them, not GLib's, which are bare futexes.) */
    pthread_mutex_t lock;
    GPtrArray* valves; /* of GWeakRef* */
};

G_DEFINE_TYPE(PlumeoTestCamera, plumeo_test_camera, GST_TYPE_DEVICE)

static void free_weak_ref(gpointer ref) {
    g_weak_ref_clear(ref);
    g_free(ref);
}

static void plumeo_test_camera_init(PlumeoTestCamera* self) {
    pthread_mutex_init(&self->lock, NULL);
    self->valves = g_ptr_array_new_with_free_func(free_weak_ref);
}

static void plumeo_test_camera_finalize(GObject* object) {
    PlumeoTestCamera* self = PLUMEO_TEST_CAMERA(object);
    g_free(self->pattern);
    g_clear_pointer(&self->picture, g_bytes_unref);
    g_ptr_array_unref(self->valves);
    pthread_mutex_destroy(&self->lock);
    G_OBJECT_CLASS(plumeo_test_camera_parent_class)->finalize(object);
}

/* The picture's appsrc asks for data once it plays: it gets the whole file in one buffer, then
 * the end of its stream. imagefreeze repeats the decoded picture as a live stream and ignores that
 * end. (A live source, unlike filesrc, sends nothing before the pipeline plays: Qt adds the camera
 * to its pipeline before linking it, and a source that pushed then would fail, not linked.) */
static void push_picture(GstElement* appsrc, guint length, gpointer picture) {
    (void)length;
    GstBuffer* buffer = gst_buffer_new_wrapped_bytes(picture);
    GstFlowReturn result;
    g_signal_emit_by_name(appsrc, "push-buffer", buffer, &result);  // takes its own reference
    gst_buffer_unref(buffer);
    g_signal_emit_by_name(appsrc, "end-of-stream", &result);
}

static void release_picture(gpointer picture, GClosure* closure) {
    (void)closure;
    g_bytes_unref(picture);
}

/* What Qt links into its capture pipeline (gst_device_create_element): a live source, then a
 * capsfilter limited to the announced formats, behind the bin's ghost "src" pad. Qt links that
 * pad through a filter with the one format it chose, so the source makes frames of exactly that
 * size. No decodebin: its pads appear late, and Qt's running pipeline would never link them. */
static GstElement* plumeo_test_camera_create_element(GstDevice* device, const char* name) {
    PlumeoTestCamera* self = PLUMEO_TEST_CAMERA(device);
    /* The valve stops the frames when the camera is unplugged; the converters make the one size
     * and pixel format that Qt asks for out of the picture. */
    const char* tail = "valve name=plug ! videoconvert ! videoscale ! capsfilter name=formats";
    char* description;
    if (self->dead)  // a live source that never pushes: Qt's pipeline plays, and no frame comes
        description = g_strdup("appsrc is-live=true format=time ! capsfilter name=formats");
    else if (self->picture)
        description = g_strdup_printf(
            "appsrc name=picture is-live=true format=time caps=image/%s ! %s ! imagefreeze is-live=true ! %s",
            self->picture_is_png ? "png" : "jpeg", self->picture_is_png ? "pngdec" : "jpegdec", tail);
    else
        description = g_strdup_printf("videotestsrc name=source is-live=true ! %s", tail);

    GError* error = NULL;
    GstElement* bin = gst_parse_bin_from_description(description, TRUE, &error);
    if (error) {  // the elements were there when the provider started: not expected
        g_warning("plumeo test camera: cannot make '%s': %s", description, error->message);
        g_error_free(error);
        gst_clear_object(&bin);
    }
    g_free(description);
    if (!bin) return NULL;
    if (name) gst_object_set_name(GST_OBJECT(bin), name);

    GstCaps* caps = gst_device_get_caps(device);
    GstElement* formats = gst_bin_get_by_name(GST_BIN(bin), "formats");
    g_object_set(formats, "caps", caps, NULL);
    gst_object_unref(formats);
    GstElement* source = gst_bin_get_by_name(GST_BIN(bin), "source");
    if (source) gst_util_set_object_arg(G_OBJECT(source), "pattern", self->pattern);
    if (source) gst_object_unref(source);
    gst_caps_unref(caps);
    GstElement* picture = gst_bin_get_by_name(GST_BIN(bin), "picture");
    if (picture) {
        g_signal_connect_data(picture, "need-data", G_CALLBACK(push_picture), g_bytes_ref(self->picture),
                              release_picture, 0);
        gst_object_unref(picture);
    }

    GstElement* valve = gst_bin_get_by_name(GST_BIN(bin), "plug");
    if (valve) {
        GWeakRef* ref = g_new0(GWeakRef, 1);
        g_weak_ref_init(ref, valve);
        pthread_mutex_lock(&self->lock);
        g_ptr_array_add(self->valves, ref);
        pthread_mutex_unlock(&self->lock);
        gst_object_unref(valve);
    }
    return bin;
}

/* Unplugging: every source made from this camera stops sending frames and posts the error a
 * camera that went away gives (as v4l2src does when its device disappears). */
static void plumeo_test_camera_unplug(PlumeoTestCamera* self) {
    pthread_mutex_lock(&self->lock);
    for (guint i = 0; i < self->valves->len; ++i) {
        GstElement* valve = g_weak_ref_get(g_ptr_array_index(self->valves, i));
        if (!valve) continue;
        g_object_set(valve, "drop", TRUE, NULL);
        GError* error = g_error_new_literal(GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_NOT_FOUND,
                                            "The camera was unplugged.");
        gst_element_post_message(valve,
                                 gst_message_new_error(GST_OBJECT(valve), error, "plumeo test camera"));
        g_error_free(error);
        gst_object_unref(valve);
    }
    g_ptr_array_set_size(self->valves, 0);
    pthread_mutex_unlock(&self->lock);
}

static void plumeo_test_camera_class_init(PlumeoTestCameraClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = plumeo_test_camera_finalize;
    GST_DEVICE_CLASS(klass)->create_element = plumeo_test_camera_create_element;
}

/* Camera `number` (1-based) as Qt reads a device: the class "Video/Source", the display name as
 * the description, the caps as the formats, and the "is-default" property (Qt lists the default
 * camera first). No "device.path": later Qt versions take a device that has one for a V4L2 device
 * and drop it when they cannot open that path. Returned with a full reference (not floating). */
static GstDevice* make_camera(const Config* config, int number) {
    char* name =
        number == 1 ? g_strdup("Plumeo Test Camera") : g_strdup_printf("Plumeo Test Camera %d", number);
    char* id = g_strdup_printf("plumeo-test-camera-%d", number);
    GstStructure* properties =
        gst_structure_new("plumeo-test-camera", "plumeo.camera-id", G_TYPE_STRING, id, NULL);
    if (number == 1) gst_structure_set(properties, "is-default", G_TYPE_BOOLEAN, TRUE, NULL);
    PlumeoTestCamera* camera =
        g_object_new(PLUMEO_TYPE_TEST_CAMERA, "display-name", name, "device-class", "Video/Source", "caps",
                     config->caps, "properties", properties, NULL);
    camera->dead = config->dead[number];
    camera->pattern = g_strdup(config->pattern);
    camera->picture = config->picture ? g_bytes_ref(config->picture) : NULL;
    camera->picture_is_png = config->picture_is_png;
    gst_structure_free(properties);
    g_free(id);
    g_free(name);
    return gst_object_ref_sink(camera);
}

/* ---- The provider: which cameras are plugged in ----------------------------------------------- */

#define PLUMEO_TYPE_TEST_CAMERA_PROVIDER (plumeo_test_camera_provider_get_type())
G_DECLARE_FINAL_TYPE(PlumeoTestCameraProvider, plumeo_test_camera_provider, PLUMEO, TEST_CAMERA_PROVIDER,
                     GstDeviceProvider)

struct _PlumeoTestCameraProvider {
    GstDeviceProvider parent;
    Config config;
    GstDevice* first; /* camera 1 while plugged in; touched by the watcher thread once it runs */
    GThread* watcher; /* polls the unplug file */
    pthread_mutex_t lock;
    pthread_cond_t wake; /* on the monotonic clock */
    gboolean stopping;   /* under lock */
};

G_DEFINE_TYPE(PlumeoTestCameraProvider, plumeo_test_camera_provider, GST_TYPE_DEVICE_PROVIDER)

static gboolean first_camera_plugged(const Config* config) {
    return config->cameras >= 1 &&
           (!config->unplug_file || g_file_test(config->unplug_file, G_FILE_TEST_EXISTS));
}

/* A listing without monitoring (gst_device_monitor_get_devices before start, gst-device-monitor
 * one-shot): the cameras plugged in now, as new objects. */
static GList* plumeo_test_camera_provider_probe(GstDeviceProvider* provider) {
    (void)provider;
    Config config;
    GList* cameras = NULL;
    if (config_read(&config)) {
        for (int number = config.cameras; number >= 1; --number)
            if (number > 1 || first_camera_plugged(&config))
                cameras = g_list_prepend(cameras, make_camera(&config, number));
    }
    config_clear(&config);
    return cameras;
}

/* Puts a camera in the provider's list without announcing it, and hands it the reference passed.
 * Qt's device monitor takes the cameras present at start from that list; announcing them as well
 * (device-added) would make Qt 6.4, which does not look for doubles, list them twice. */
static void attach_quietly(GstDeviceProvider* provider, GstDevice* camera) {
    gst_object_set_parent(GST_OBJECT(camera), GST_OBJECT(provider));  // a reference of its own
    GST_OBJECT_LOCK(provider);
    provider->devices = g_list_append(provider->devices, camera);
    GST_OBJECT_UNLOCK(provider);
    gst_object_unref(camera);
}

/* Camera 1 follows the unplug file: device-removed when it goes, device-added (a new device of the
 * same name) when it comes back. Qt's monitor turns each into videoInputsChanged. */
static void follow_unplug_file(PlumeoTestCameraProvider* self) {
    const gboolean plugged = first_camera_plugged(&self->config);
    if (plugged && !self->first) {
        self->first = make_camera(&self->config, 1);
        gst_device_provider_device_add(GST_DEVICE_PROVIDER(self), self->first);
    } else if (!plugged && self->first) {
        gst_device_provider_device_remove(GST_DEVICE_PROVIDER(self), self->first);
        plumeo_test_camera_unplug(PLUMEO_TEST_CAMERA(self->first));
        gst_clear_object(&self->first);
    }
}

static gpointer watch_unplug_file(gpointer data) {
    PlumeoTestCameraProvider* self = data;
    pthread_mutex_lock(&self->lock);
    while (!self->stopping) {
        struct timespec until;
        clock_gettime(CLOCK_MONOTONIC, &until);
        until.tv_nsec += UNPLUG_POLL_NS;
        if (until.tv_nsec >= 1000 * 1000 * 1000) {
            until.tv_sec += 1;
            until.tv_nsec -= 1000 * 1000 * 1000;
        }
        while (!self->stopping && pthread_cond_timedwait(&self->wake, &self->lock, &until) == 0) {
        }
        if (self->stopping) break;
        pthread_mutex_unlock(&self->lock);
        follow_unplug_file(self);
        pthread_mutex_lock(&self->lock);
    }
    pthread_mutex_unlock(&self->lock);
    return NULL;
}

/* Monitoring starts (Qt: when its media devices are first needed). */
static gboolean plumeo_test_camera_provider_start(GstDeviceProvider* provider) {
    PlumeoTestCameraProvider* self = PLUMEO_TEST_CAMERA_PROVIDER(provider);
    if (!config_read(&self->config)) {  // no cameras, and a warning said why
        config_clear(&self->config);
        return TRUE;
    }

    if (first_camera_plugged(&self->config)) {
        self->first = make_camera(&self->config, 1);
        attach_quietly(provider, gst_object_ref(self->first));
    }
    for (int number = 2; number <= self->config.cameras; ++number)
        attach_quietly(provider, make_camera(&self->config, number));

    if (self->config.unplug_file && self->config.cameras >= 1) {
        self->stopping = FALSE;
        self->watcher = g_thread_new("plumeo-test-camera", watch_unplug_file, self);
    }
    return TRUE;
}

/* Monitoring stops; the base class then drops the cameras in its list. */
static void plumeo_test_camera_provider_stop(GstDeviceProvider* provider) {
    PlumeoTestCameraProvider* self = PLUMEO_TEST_CAMERA_PROVIDER(provider);
    if (self->watcher) {
        pthread_mutex_lock(&self->lock);
        self->stopping = TRUE;
        pthread_cond_signal(&self->wake);
        pthread_mutex_unlock(&self->lock);
        g_thread_join(self->watcher);
        self->watcher = NULL;
    }
    gst_clear_object(&self->first);
    config_clear(&self->config);
}

static void plumeo_test_camera_provider_init(PlumeoTestCameraProvider* self) {
    pthread_mutex_init(&self->lock, NULL);
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    pthread_cond_init(&self->wake, &attributes);
    pthread_condattr_destroy(&attributes);
}

static void plumeo_test_camera_provider_finalize(GObject* object) {
    PlumeoTestCameraProvider* self = PLUMEO_TEST_CAMERA_PROVIDER(object);
    config_clear(&self->config);
    pthread_cond_destroy(&self->wake);
    pthread_mutex_destroy(&self->lock);
    G_OBJECT_CLASS(plumeo_test_camera_provider_parent_class)->finalize(object);
}

static void plumeo_test_camera_provider_class_init(PlumeoTestCameraProviderClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = plumeo_test_camera_provider_finalize;
    GstDeviceProviderClass* provider_class = GST_DEVICE_PROVIDER_CLASS(klass);
    provider_class->probe = plumeo_test_camera_provider_probe;
    provider_class->start = plumeo_test_camera_provider_start;
    provider_class->stop = plumeo_test_camera_provider_stop;
    gst_device_provider_class_set_static_metadata(provider_class, "Plumeo test cameras", "Source/Video",
                                                  "Cameras for tests, configured by the environment",
                                                  "The Plumeo developers");
}

/* The plugin: one device provider. Device monitors only use providers ranked at least marginal. */
static gboolean plugin_init(GstPlugin* plugin) {
    return gst_device_provider_register(plugin, "plumeotestcameraprovider", GST_RANK_PRIMARY,
                                        PLUMEO_TYPE_TEST_CAMERA_PROVIDER);
}

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, plumeotestcamera, "Test cameras for Plumeo",
                  plugin_init, "1.0", "GPL", GST_PACKAGE_NAME, GST_PACKAGE_ORIGIN)
