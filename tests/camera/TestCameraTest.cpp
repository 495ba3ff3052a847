// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Plumeo developers

// The test camera (plumeo-test-camera.c) as Qt Multimedia sees it: listed once with its formats,
// streaming live colour bars, giving stills of the chosen size, leaving and coming back when its
// unplug file goes and returns, several cameras at once, a dead one, a still picture, and no
// camera for a configuration that does not parse.
//
// The cameras are configured by the environment once per process, when the multimedia back-end
// first lists them: each test sets it up first and needs a process of its own (ctest runs every
// test in its own; a run of the whole program skips the tests that would need another one).
#include "TestSupport.h"

#include <gst/gst.h>
#include <gtest/gtest.h>
#include <QCamera>
#include <QCameraDevice>
#include <QElapsedTimer>
#include <QFile>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVideoFrame>
#include <QVideoSink>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

namespace {

using Environment = std::vector<std::pair<const char*, QByteArray>>;

// Sets the cameras' environment (unset variables back to their defaults) unless this process
// already started the multimedia back-end with another one; returns whether it did.
bool configureCameras(const Environment& environment) {
    static std::optional<QByteArray> used;
    QByteArray wanted;
    for (const auto& [name, value] : environment) wanted += QByteArray(name) + '=' + value + '\n';
    if (used) return *used == wanted;
    used = wanted;
    for (const char* name :
         {"PLUMEO_TEST_CAMERAS", "PLUMEO_TEST_CAMERA_UNPLUG_FILE", "PLUMEO_TEST_CAMERA_DEAD",
          "PLUMEO_TEST_CAMERA_PATTERN", "PLUMEO_TEST_CAMERA_PICTURE", "PLUMEO_TEST_CAMERA_SIZES"})
        qunsetenv(name);
    for (const auto& [name, value] : environment) qputenv(name, value);
    return true;
}

constexpr const char* kOwnProcess = "needs a process of its own: run it alone (ctest does)";

// The listed cameras called `name`.
QList<QCameraDevice> camerasNamed(const QString& name) {
    QList<QCameraDevice> found;
    for (const QCameraDevice& device : QMediaDevices::videoInputs())
        if (device.description() == name) found.append(device);
    return found;
}

QCameraFormat formatOfSize(const QCameraDevice& device, QSize size) {
    for (const QCameraFormat& format : device.videoFormats())
        if (format.resolution() == size) return format;
    return {};
}

// One camera in a capture session, the way the picker runs one: its frames go to a video sink,
// and stills come from an image capture. Keeps the frames' count and the last two frames.
struct Viewfinder {
    QMediaCaptureSession session;
    QCamera camera;
    QVideoSink sink;
    QImageCapture capture;
    int frames = 0;
    QVideoFrame last, previous;
    qint64 firstFrameMs = -1;
    QElapsedTimer sinceStart;
    std::vector<QImage> stills;
    QStringList saved;

    explicit Viewfinder(const QCameraDevice& device, const QCameraFormat& format = {}) : camera(device) {
        if (!format.isNull()) camera.setCameraFormat(format);
        // The sink before the camera: Qt 6.4 swaps a sink set later into its pipeline while that is
        // changing state, and the new one can stay paused, without a frame, for good.
        session.setVideoSink(&sink);
        session.setImageCapture(&capture);
        session.setCamera(&camera);
        QObject::connect(&sink, &QVideoSink::videoFrameChanged, [this](const QVideoFrame& frame) {
            if (!frame.isValid()) return;
            if (frames++ == 0) firstFrameMs = sinceStart.elapsed();
            previous = std::exchange(last, frame);
        });
        QObject::connect(&capture, &QImageCapture::imageCaptured,
                         [this](int, const QImage& image) { stills.push_back(image); });
        QObject::connect(&capture, &QImageCapture::imageSaved,
                         [this](int, const QString& path) { saved.append(path); });
    }
    void start() {
        sinceStart.start();
        camera.start();
    }
    bool waitForFrames(int count) {
        return waitUntil([&] { return frames >= count; });
    }
    // Takes one still into `path` and waits for the picture and the file. Qt 6.4 says it is ready
    // for the next still as soon as it has the picture, but loses a still asked for before the
    // previous one has gone through its JPEG encoder: the saved file shows that it has.
    bool shoot(const QString& path) {
        if (!waitUntil([&] { return capture.isReadyForCapture(); })) return false;
        const size_t before = stills.size();
        if (capture.captureToFile(path) == -1) return false;
        return waitUntil([&] { return stills.size() > before && saved.contains(path); });
    }
};

bool near(QColor colour, int red, int green, int blue) {
    const int tolerance = 60;  // the bars are full colours; YUV sampling and conversion blur them a little
    return std::abs(colour.red() - red) <= tolerance && std::abs(colour.green() - green) <= tolerance &&
           std::abs(colour.blue() - blue) <= tolerance;
}

// The top row of the SMPTE bars, from the left: white, yellow, cyan, green, magenta, red, blue.
void expectColourBars(const QImage& image) {
    const int expected[7][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                                {255, 0, 255},   {255, 0, 0},   {0, 0, 255}};
    for (int bar = 0; bar < 7; ++bar) {
        const QColor colour = image.pixelColor((2 * bar + 1) * image.width() / 14, image.height() / 6);
        EXPECT_TRUE(near(colour, expected[bar][0], expected[bar][1], expected[bar][2]))
            << "bar " << bar << " is " << colour.name().toStdString();
    }
}

// The share of points of the bottom right quarter (the noise block) that differ between two frames.
double noiseChange(const QImage& a, const QImage& b) {
    int points = 0, changed = 0;
    for (int y = a.height() * 3 / 4 + 2; y < a.height() - 2; y += 4)
        for (int x = a.width() * 3 / 4 + 2; x < a.width() - 2; x += 4) {
            ++points;
            if (a.pixel(x, y) != b.pixel(x, y)) ++changed;
        }
    return points ? double(changed) / points : 0;
}

}  // namespace

TEST(TestCamera, IsListedOnceAsTheDefaultWithItsFormats) {
    if (!configureCameras({})) GTEST_SKIP() << kOwnProcess;
    const QList<QCameraDevice> cameras = camerasNamed(QStringLiteral("Plumeo Test Camera"));
    ASSERT_EQ(cameras.size(), 1);
    const QCameraDevice& camera = cameras.first();
    EXPECT_TRUE(camera.isDefault());
    EXPECT_EQ(QMediaDevices::defaultVideoInput(), camera);

    std::vector<QSize> sizes;
    for (const QCameraFormat& format : camera.videoFormats()) {
        sizes.push_back(format.resolution());
        EXPECT_EQ(format.pixelFormat(), QVideoFrameFormat::Format_YUYV);
        EXPECT_EQ(format.maxFrameRate(), 30.0f);  // Qt 6.4 gives 0 as every GStreamer camera's minimum
    }
    EXPECT_EQ(sizes, (std::vector<QSize>{{640, 480}, {1280, 720}}));
    EXPECT_EQ(camera.photoResolutions().size(), 2);
}

struct SizeCase {
    int width, height;
    QSize size() const { return {width, height}; }
};
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.width << 'x' << c.height; }

class TestCameraFormat : public ::testing::TestWithParam<SizeCase> {};

// The viewfinder gets live SMPTE bars of the chosen size, whose noise block changes from frame to
// frame; stills come in that size, the second of a session as well as the first.
TEST_P(TestCameraFormat, StreamsLiveBarsAndShootsStillsOfTheChosenSize) {
    if (!configureCameras({})) GTEST_SKIP() << kOwnProcess;
    const QList<QCameraDevice> cameras = camerasNamed(QStringLiteral("Plumeo Test Camera"));
    ASSERT_EQ(cameras.size(), 1);
    const QCameraFormat format = formatOfSize(cameras.first(), GetParam().size());
    ASSERT_FALSE(format.isNull());

    Viewfinder viewfinder(cameras.first(), format);
    viewfinder.start();
    ASSERT_TRUE(viewfinder.waitForFrames(3)) << viewfinder.camera.errorString().toStdString();
    std::printf("first frame %lld ms after QCamera::start (%dx%d)\n",
                static_cast<long long>(viewfinder.firstFrameMs), GetParam().width, GetParam().height);
    ::testing::Test::RecordProperty("first_frame_ms", static_cast<int>(viewfinder.firstFrameMs));

    const QImage last = viewfinder.last.toImage();
    const QImage previous = viewfinder.previous.toImage();
    ASSERT_EQ(last.size(), GetParam().size());
    ASSERT_EQ(previous.size(), GetParam().size());
    expectColourBars(last);
    EXPECT_GT(noiseChange(previous, last), 0.5);

    QTemporaryDir dir;
    for (const char* name : {"first.jpg", "second.jpg"})
        ASSERT_TRUE(viewfinder.shoot(dir.filePath(QLatin1String(name))))
            << name << ": " << viewfinder.capture.errorString().toStdString();
    for (const QImage& still : viewfinder.stills) {
        EXPECT_EQ(still.size(), GetParam().size());
        expectColourBars(still);
    }
    for (const QString& path : viewfinder.saved) {
        const QImage file(path, "JPEG");
        EXPECT_EQ(file.size(), GetParam().size()) << path.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, TestCameraFormat, ::testing::Values(SizeCase{640, 480}, SizeCase{1280, 720}));

// Removing the unplug file takes camera 1 out of the list, with one videoInputsChanged, and the
// open camera sends no more frames while camera 2 goes on; creating the file again brings back a
// camera of that name, the default again, that streams. (Qt 6.4 keeps the unplugged QCamera active
// and reports no error: only the list tells.)
TEST(TestCamera, UnplugFileUnplugsAndReplugsCameraOne) {
    QTemporaryDir dir;
    const QString plug = dir.filePath(QStringLiteral("plugged"));
    ASSERT_TRUE(QFile(plug).open(QIODevice::WriteOnly));
    if (!configureCameras(
            {{"PLUMEO_TEST_CAMERAS", "2"}, {"PLUMEO_TEST_CAMERA_UNPLUG_FILE", QFile::encodeName(plug)}}))
        GTEST_SKIP() << kOwnProcess;
    const QString first = QStringLiteral("Plumeo Test Camera"),
                  second = QStringLiteral("Plumeo Test Camera 2");
    ASSERT_EQ(camerasNamed(first).size(), 1);
    ASSERT_EQ(camerasNamed(second).size(), 1);

    QMediaDevices devices;
    QSignalSpy changes(&devices, &QMediaDevices::videoInputsChanged);
    Viewfinder unplugged(camerasNamed(first).first());
    Viewfinder witness(camerasNamed(second).first());
    unplugged.start();
    witness.start();
    ASSERT_TRUE(unplugged.waitForFrames(1));

    ASSERT_TRUE(QFile::remove(plug));
    ASSERT_TRUE(waitUntil([&] { return camerasNamed(first).isEmpty(); }));
    EXPECT_EQ(changes.size(), 1);
    EXPECT_EQ(QMediaDevices::defaultVideoInput().description(), second);
    const int framesAtUnplug = unplugged.frames;
    const int witnessed = witness.frames;
    ASSERT_TRUE(witness.waitForFrames(witnessed + 10));
    EXPECT_LE(unplugged.frames, framesAtUnplug + 2) << "frames on their way may still arrive, no more";

    ASSERT_TRUE(QFile(plug).open(QIODevice::WriteOnly));
    ASSERT_TRUE(waitUntil([&] { return camerasNamed(first).size() == 1; }));
    EXPECT_EQ(changes.size(), 2);
    EXPECT_EQ(camerasNamed(second).size(), 1);
    const QCameraDevice replugged = QMediaDevices::defaultVideoInput();
    EXPECT_EQ(replugged.description(), first);
    Viewfinder again(replugged);
    again.start();
    ASSERT_TRUE(again.waitForFrames(3));
    expectColourBars(again.last.toImage());
}

// Two cameras with camera 1 dead: both listed once, camera 1 first; camera 2 streams while camera
// 1, started and active as far as Qt can tell, sends nothing.
const Environment kTwoCamerasFirstDead = {{"PLUMEO_TEST_CAMERAS", "2"}, {"PLUMEO_TEST_CAMERA_DEAD", "1"}};

TEST(TestCamera, TwoCamerasAreListedOnceEach) {
    if (!configureCameras(kTwoCamerasFirstDead)) GTEST_SKIP() << kOwnProcess;
    const QList<QCameraDevice> all = QMediaDevices::videoInputs();
    const QList<QCameraDevice> first = camerasNamed(QStringLiteral("Plumeo Test Camera"));
    const QList<QCameraDevice> second = camerasNamed(QStringLiteral("Plumeo Test Camera 2"));
    ASSERT_EQ(first.size(), 1);
    ASSERT_EQ(second.size(), 1);
    EXPECT_EQ(all.first(), first.first());
    EXPECT_NE(second.first().id(), first.first().id());
    EXPECT_FALSE(second.first().isDefault());
    EXPECT_EQ(second.first().videoFormats().size(), 2);
}

TEST(TestCamera, DeadCameraStartsButSendsNoFrame) {
    if (!configureCameras(kTwoCamerasFirstDead)) GTEST_SKIP() << kOwnProcess;
    const QList<QCameraDevice> dead = camerasNamed(QStringLiteral("Plumeo Test Camera"));
    const QList<QCameraDevice> live = camerasNamed(QStringLiteral("Plumeo Test Camera 2"));
    ASSERT_EQ(dead.size(), 1);
    ASSERT_EQ(live.size(), 1);
    Viewfinder silent(dead.first());
    Viewfinder witness(live.first());
    silent.start();
    witness.start();
    // A third of a second of the live camera's frames, with both running.
    ASSERT_TRUE(witness.waitForFrames(10));
    EXPECT_TRUE(silent.camera.isActive());
    EXPECT_EQ(silent.camera.error(), QCamera::NoError);
    EXPECT_EQ(silent.frames, 0);
}

// The provider through GStreamer alone, as a device monitor drives it: a probe lists the cameras;
// a start lists them without announcing them again; the unplug file then removes and adds camera
// 1; a stop ends the watching and lets go of the cameras, and a new start lists them again.
TEST(TestCamera, ProviderProbesStartsAndStops) {
    QTemporaryDir dir;
    const QString plug = dir.filePath(QStringLiteral("plugged"));
    ASSERT_TRUE(QFile(plug).open(QIODevice::WriteOnly));
    if (!configureCameras(
            {{"PLUMEO_TEST_CAMERAS", "2"}, {"PLUMEO_TEST_CAMERA_UNPLUG_FILE", QFile::encodeName(plug)}}))
        GTEST_SKIP() << kOwnProcess;
    gst_init(nullptr, nullptr);
    GstDeviceProvider* provider = gst_device_provider_factory_get_by_name("plumeotestcameraprovider");
    ASSERT_NE(provider, nullptr);
    GstBus* bus = gst_device_provider_get_bus(provider);
    const auto names = [&] {
        QStringList found;
        GList* devices = gst_device_provider_get_devices(provider);
        for (GList* item = devices; item; item = item->next) {
            gchar* name = gst_device_get_display_name(GST_DEVICE(item->data));
            found.append(QString::fromUtf8(name));
            g_free(name);
        }
        g_list_free_full(devices, gst_object_unref);
        found.sort();
        return found;
    };
    const auto waitFor = [&](GstMessageType type) {
        GstMessage* message = gst_bus_timed_pop_filtered(bus, 20 * GST_SECOND, type);
        if (message) gst_message_unref(message);
        return message != nullptr;
    };
    const QStringList both = {QStringLiteral("Plumeo Test Camera"), QStringLiteral("Plumeo Test Camera 2")};

    EXPECT_EQ(names(), both);  // probed
    for (int run = 0; run < 2; ++run) {
        ASSERT_TRUE(gst_device_provider_start(provider));
        EXPECT_EQ(names(), both);
        EXPECT_EQ(gst_bus_pop_filtered(bus, GST_MESSAGE_DEVICE_ADDED), nullptr) << "announced at start";
        ASSERT_TRUE(QFile::remove(plug));
        EXPECT_TRUE(waitFor(GST_MESSAGE_DEVICE_REMOVED));
        EXPECT_EQ(names(), QStringList{QStringLiteral("Plumeo Test Camera 2")});
        ASSERT_TRUE(QFile(plug).open(QIODevice::WriteOnly));
        EXPECT_TRUE(waitFor(GST_MESSAGE_DEVICE_ADDED));
        EXPECT_EQ(names(), both);
        // Stopping lets go of the cameras.
        std::vector<gpointer> cameras;
        GList* devices = gst_device_provider_get_devices(provider);
        for (GList* item = devices; item; item = item->next) cameras.push_back(item->data);
        for (gpointer& camera : cameras) g_object_add_weak_pointer(G_OBJECT(camera), &camera);
        g_list_free_full(devices, gst_object_unref);
        gst_device_provider_stop(provider);
        for (gpointer camera : cameras) EXPECT_EQ(camera, nullptr) << "a camera outlived the stop";
    }
    gst_object_unref(bus);
    gst_object_unref(provider);
}

struct PictureCase {
    const char* name;
    const char* suffix;
    int tolerance;  // JPEG's loss
};

void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }

class TestCameraPicture : public ::testing::TestWithParam<PictureCase> {};

// A picture file instead of the bars: every frame shows it, stretched to the frame.
TEST_P(TestCameraPicture, ShowsThePictureInEveryFrame) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("picture") + QLatin1String(GetParam().suffix));
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor(200, 30, 30));
    for (int y = 0; y < 48; ++y)
        for (int x = 32; x < 64; ++x) picture.setPixelColor(x, y, QColor(30, 30, 200));
    ASSERT_TRUE(picture.save(path));
    if (!configureCameras({{"PLUMEO_TEST_CAMERA_PICTURE", QFile::encodeName(path)}}))
        GTEST_SKIP() << kOwnProcess;

    const QList<QCameraDevice> cameras = camerasNamed(QStringLiteral("Plumeo Test Camera"));
    ASSERT_EQ(cameras.size(), 1);
    Viewfinder viewfinder(cameras.first(), formatOfSize(cameras.first(), QSize(640, 480)));
    viewfinder.start();
    ASSERT_TRUE(viewfinder.waitForFrames(3));
    const QImage frame = viewfinder.last.toImage();
    ASSERT_EQ(frame.size(), QSize(640, 480));
    for (const int y : {40, 240, 440}) {
        const QColor left = frame.pixelColor(100, y), right = frame.pixelColor(540, y);
        EXPECT_TRUE(std::abs(left.red() - 200) <= GetParam().tolerance && left.blue() < 80)
            << left.name().toStdString();
        EXPECT_TRUE(std::abs(right.blue() - 200) <= GetParam().tolerance && right.red() < 80)
            << right.name().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Files, TestCameraPicture,
                         ::testing::Values(PictureCase{"png", ".png", 12}, PictureCase{"jpeg", ".jpg", 30}));

struct BadSetting {
    const char* name;
    const char* variable;
    const char* value;
};

void PrintTo(const BadSetting& c, std::ostream* os) { *os << c.name; }

class TestCameraBadSetting : public ::testing::TestWithParam<BadSetting> {};

// A setting that does not parse gives no camera at all (and a warning), never a camera that is
// subtly not the one asked for; so does asking for none.
TEST_P(TestCameraBadSetting, GivesNoCamera) {
    if (!configureCameras({{GetParam().variable, GetParam().value}})) GTEST_SKIP() << kOwnProcess;
    for (const QCameraDevice& device : QMediaDevices::videoInputs())
        EXPECT_FALSE(device.description().startsWith(QStringLiteral("Plumeo Test Camera")))
            << device.description().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Settings, TestCameraBadSetting,
    ::testing::Values(BadSetting{"none", "PLUMEO_TEST_CAMERAS", "0"},
                      BadSetting{"too_many", "PLUMEO_TEST_CAMERAS", "9"},
                      BadSetting{"count_not_a_number", "PLUMEO_TEST_CAMERAS", "two"},
                      BadSetting{"size_without_height", "PLUMEO_TEST_CAMERA_SIZES", "640x480,1280"},
                      BadSetting{"dead_camera_zero", "PLUMEO_TEST_CAMERA_DEAD", "0"},
                      BadSetting{"unknown_pattern", "PLUMEO_TEST_CAMERA_PATTERN", "tartan"},
                      BadSetting{"missing_picture", "PLUMEO_TEST_CAMERA_PICTURE",
                                 "/nonexistent/picture.png"}));
