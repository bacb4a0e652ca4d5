#include "app/Application.h"

#include "app/Config.h"
#include "app/GamePaths.h"
#include "app/Launcher.h"
#include "app/Progress.h"
#include "app/ScreenshotKey.h"
#include "app/Watch.h"
#include "app/WindowProc.h"
#include "core/ErrorBoard.h"
#include "core/FramePhases.h"
#include "core/GlobalTimer.h"
#include "core/Kernel.h"
#include "core/Log.h"
#include "core/Random.h"
#include "core/StartupTimes.h"
#include "core/TextCodec.h" // Required for: Cp1251ToUtf8
#include "files/Archive.h"
#include "files/FileWriter.h" // Required for: RemoveStaleTemporaries()
#include "game/EnemyTable.h"
#include "game/Level.h"
#include "game/LevelBranch.h"
#include "game/WeaponsSystem.h"
#include "particles/ParticlesManager.h"
#include "Input/InputRecording.h"
#include "Input/NInput.h"
#include "Input/SdlInput.h"
#include "platform/Dialogs.h"
#include "platform/MainWindow.h"
#include "platform/MessagePump.h"
#include "platform/Signals.h"
#include "platform/SystemClock.h"
#include "Render/Material.h"
#include "Render/PRender.h"
#include "Render/RenderBlock.h"
#include "resources/RenderObjectLoader.h"
#include "script/LuaScript.h"
#include "script/ScriptManager.h"
#include "script/ScriptOutput.h"
#include "Sound/NAudio.h"
#include "Sound/PMusic.h"
#include "ui/FontManager.h"
#include "ui/Interface.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <unistd.h> // Required for: chdir(), getcwd()

CPApplication* g_pApplication = nullptr;

namespace
{
// Start-up's own references to the built-in tasks, released in tear-down.
RefPtr<CPGlobalTimer> g_timerTask;
RefPtr<CPRender> g_renderTask;
RefPtr<CPLuaScript> g_mainScript;
RefPtr<CPWeaponsSystem> g_weaponsTask;
RefPtr<CPParticlesManager> g_particlesTask;
RefPtr<CNInput> g_inputTask;
RefPtr<CPMusic> g_musicTask;
RefPtr<CPWatchTask> g_watchTask;
// The recording --input names, read before start-up so that a bad file stops the program at once.
std::unique_ptr<PRecording> g_replay;
std::unique_ptr<CPMessagePump> g_messagePump;
} // namespace

CPApplication::CPApplication(const PCommandLine& options, uint32_t seed) : m_options(options), m_seed(seed)
{
    g_pApplication = this;
}

CPApplication::~CPApplication()
{
    if (g_pApplication == this)
        g_pApplication = nullptr;
}

int32_t CPApplication::Run()
{
    const PGamePaths& paths = GetGamePaths();
    // A save cut short by a kill leaves its temporary file beside the saved one; the save itself is whole.
    for (const std::string& path : paths.WrittenFiles())
        RemoveStaleTemporaries(path);
    // With --watch, load and script errors are shown over the game from the first one on.
    if (m_options.watch)
        new CPErrorBoard();
    new CPConfig();
    new CPKernel();
    new CPScriptManager();
    new CPMaterialManager();
    new CPRenderObjectLoader();
    new CPEnemyTable();
    new CNAudio();
    // What the kernel does when its loop ends, in this order.
    g_pKernel->AddExitStep([] { g_pMaterialManager->ClearQueues(); });
    g_pKernel->AddExitStep([] { g_pConfig->Write(PrepareWrite(GetGamePaths().ConfigWritePath())); });
    g_pKernel->AddExitStep([] { g_pConfig->ReleaseBindings(); });
    (new CPGameProgress())->SetSavePath(PrepareWrite(paths.ProgressWritePath()));
    g_pGameProgress->Load(paths.ProgressReadPath().c_str());
    g_musicTask = MakeRef<CPMusic>();
    g_musicTask->SetPriority(CPMusic::kPriority);
    g_musicTask->SetVolume(g_musicVolume);
    g_pKernel->AddTask(g_musicTask);
    MarkStartupPhase("set-up");
    OpenGameArchive();
    MarkStartupPhase("archive");
    g_pEnemyTable->Load(CPEnemyTable::kPath);
    g_pScriptManager->LoadScriptList();
    MarkStartupPhase("enemies and scripts");
    g_pConfig->Load(paths.ConfigReadPath());
    RepairScreenSettings();

    int launcher = kLauncherExit;
    if (!m_options.exit)
        launcher = m_options.start || m_options.headless ? kLauncherStart : RunLauncherDialog();
    MarkStartupPhase("config and launcher");

    TearDown(launcher == kLauncherStart ? StartGame() : PTearDown::T4);
    return m_exitStatus;
}

CPApplication::PTearDown CPApplication::StartGame()
{
    g_fullScreen = 1;
    g_statistic = 0;
    g_splines = 0;
    g_bboxes = 0;

    // The fonts' pictures are decoded on a worker thread while the window, the sound and the renderer are
    // made; loading the fonts takes them.
    g_pMaterialManager->PreloadTextures(CPFontManager::ListFontTextures());

    std::string error;
    void* window = nullptr;
    if (InitVideo(m_options.headless, &error))
    {
        PWindowOptions windowOptions;
        windowOptions.title = "Korvane";
        windowOptions.width = g_screenWidth;
        windowOptions.height = g_screenHeight;
        windowOptions.framed = m_options.windowed || g_windowed != 0;
        window = CreateMainWindow(windowOptions, &error);
    }
    if (!window)
        LogMessage(kLogError, "Cannot create the main window: %s\n", error.c_str());
    MarkStartupPhase("window");
    g_messagePump = std::make_unique<CPMessagePump>(MainWindowProcedure);
    if (m_options.frames >= 0)
        g_messagePump->CloseAfterPasses(m_options.frames);

    // --headless has no sound device; a capture renders through its own loopback device either way.
    PAudioOutput audioOutput = m_options.headless ? PAudioOutput::None : PAudioOutput::Device;
    if (!m_options.audioCapturePath.empty())
        audioOutput = PAudioOutput::Capture;
    g_pAudio->Initialise(window, audioOutput);
    g_pAudio->SetListener({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
    g_pAudio->SetListenerOrientation({0.0f, 0.0f, 1.0f}, {0.0f, -1.0f, 0.0f});
    g_pKernel->SetWindow(window);
    g_pKernel->SetMessageSource(g_messagePump.get());
    MarkStartupPhase("sound");

    g_renderTask = MakeRef<CPRender>();
    g_renderTask->SetPriority(kPhaseRender);
    for (const PScreenshotRequest& shot : m_options.screenshots)
        g_renderTask->AddScreenshot(shot.path, shot.pass);
    if (!g_pKernel->AddTask(g_renderTask))
    {
        std::fprintf(stderr, "korvane: cannot start the renderer%s%s (try --headless; --log - tells more)\n",
                     window ? "" : ": no window: ", window ? "" : error.c_str());
        m_exitStatus = 1;
        return PTearDown::T3;
    }

    MarkStartupPhase("renderer");
    g_timerTask = MakeRef<CPGlobalTimer>(GetSystemClock());
    g_timerTask->SetPriority(kPhaseTimer);
    g_pKernel->AddTask(g_timerTask);

    g_mainScript = g_pScriptManager->GetScript("main");
    if (g_mainScript)
    {
        g_mainScript->SetPriority(kPhaseMainScript);
        g_pKernel->AddTask(g_mainScript);
    }
    else
    {
        LogMessage(kLogError, "No script \"main\" (Data\\Scripts\\list.dat and main.lua): the game ends\n");
        g_messagePump->CloseAfterPasses(0);
    }

    // Without their files they don't run; Fire and Emit then do nothing.
    g_weaponsTask = MakeRef<CPWeaponsSystem>();
    g_weaponsTask->SetPriority(CPWeaponsSystem::kPriority);
    g_pKernel->AddTask(g_weaponsTask);
    MarkStartupPhase("weapons");
    g_particlesTask = MakeRef<CPParticlesManager>();
    g_particlesTask->SetPriority(CPParticlesManager::kPriority);
    g_pKernel->AddTask(g_particlesTask);

    // A replay reads the recording instead of the devices.
    g_inputTask = MakeRef<CNInput>(g_replay ? nullptr : std::make_unique<CNSdlInputDevice>());
    g_inputTask->SetPriority(CNInput::kPriority);
    g_inputTask->SetActionsPath(GetGamePaths().ActionsReadPath());
    g_inputTask->SetActionsWritePath(GetGamePaths().ActionsWritePath());
    g_inputTask->SetEngineAction(kScreenshotAction, TakeScreenshot);
    if (g_replay)
        g_inputTask->SetReplay(std::make_unique<CPInputReplay>(std::move(*g_replay)), m_options.verify,
                               m_options.loop);
    if (!m_options.recordPath.empty())
        g_inputTask->SetRecorder(std::make_unique<CPInputRecorder>(m_options.recordPath, m_seed));
    if (!g_pKernel->AddTask(g_inputTask))
    {
        std::fprintf(stderr, "korvane: cannot start the input: %s (--log - tells more)\n",
                     g_inputTask->GetStartError().c_str());
        m_exitStatus = 1;
        return PTearDown::T2;
    }

    MarkStartupPhase("particles and input");
    (new CPFontManager())->LoadFonts();
    g_pMaterialManager->FinishTexturePreload();
    MarkStartupPhase("fonts");
    new CPLevel();
    if (m_options.watch)
        StartWatch();
    // In a player's game a "main" that died leaves nothing to play: the game ends as if closed and the error
    // is shown. A modder's check (--frames, --headless) only fails, and under --watch the fixed file runs
    // again.
    if (window && !m_options.headless && m_options.frames < 0 && !m_options.watch)
        SetScriptDeathHandler(
            [this](const CPLuaScript& script, const std::string& message)
            {
                if (&script != g_mainScript.Get() || !m_mainError.empty())
                    return;
                m_mainError = message;
                g_messagePump->CloseAfterPasses(0);
            });
    // From here a SIGTERM or SIGINT closes the window as the player would, and the tear-down saves.
    InstallStopSignalHandlers();
    g_pKernel->Execute();
    RestoreStopSignalHandlers();
    SetScriptDeathHandler({});
    if (!m_mainError.empty())
    {
        HideMainWindow();
        ShowErrorMessage("Korvane",
                         "The game stopped: its script \"main\" failed.\n\n" + Cp1251ToUtf8(m_mainError));
        m_exitStatus = 3;
    }
    FinishInput();
    // A modder's check runs the game for some frames or headless: a "main" that died of an error fails it.
    if ((m_options.frames >= 0 || m_options.headless) && g_mainScript && g_mainScript->DiedOfError())
        m_exitStatus = 3;
    for (const std::string& problem : g_renderTask->GetScreenshotProblems())
    {
        std::fprintf(stderr, "korvane: %s\n", problem.c_str());
        if (m_exitStatus == 0)
            m_exitStatus = 1;
    }
    return PTearDown::T1;
}

void CPApplication::FinishInput()
{
    if (const CPInputRecorder* recorder = g_inputTask->GetRecorder(); recorder && !recorder->Save())
    {
        std::fprintf(stderr, "korvane: cannot write the input recording '%s': %s\n",
                     recorder->GetPath().c_str(), std::strerror(errno));
        m_exitStatus = 1;
    }
    if (m_options.verify && g_inputTask->GetFirstDifferentFrame() > 0)
    {
        std::fprintf(stderr, "korvane: the replay differs from the recording at frame %d\n",
                     static_cast<int>(g_inputTask->GetFirstDifferentFrame()));
        m_exitStatus = 1;
    }
}

namespace
{
// A reader of the watch from a subsystem's ReloadFile.
template <class F> PWatchReader Reader(std::string name, F read, bool restartsLevel = false)
{
    return {std::move(name), [read, restartsLevel](const std::string& path, bool& restart)
            {
                const PReloadResult result = read(path);
                restart = restartsLevel && result.used && result.error.empty();
                return result;
            }};
}
} // namespace

void CPApplication::StartWatch()
{
    g_watchTask = MakeRef<CPWatchTask>();
    g_watchTask->SetPriority(CPWatchTask::kPriority);
    std::string error;
    if (!g_watchTask->Watch(".", error))
    {
        std::fprintf(stderr, "korvane: --watch: %s\n", error.c_str());
        LogMessage(kLogError, "watch: %s\n", error.c_str());
        g_watchTask = nullptr;
        return;
    }
    // The game's own saves are not data to read back (a rebinding's Actions.cfg is: reading it again is harmless).
    g_watchTask->SetOwnFiles({GetGamePaths().ConfigWritePath(), GetGamePaths().ProgressWritePath()});
    g_watchTask->AddReader(Reader("textures and effects", [](const std::string& path)
                                  { return g_pMaterialManager->ReloadFile(path); }));
    g_watchTask->AddReader(Reader("fonts", [](const std::string& path) { return g_pFontManager->ReloadFile(path); }));
    g_watchTask->AddReader(Reader("interface layouts", [](const std::string& path)
                                  { return CPInterface::ReloadFile(path); }));
    // The loader keeps the list of the trees it builds from here on, so that a changed file reaches them.
    g_pRenderObjectLoader->RememberTrees();
    g_watchTask->AddReader(Reader("meshes and animations",
                                  [](const std::string& path)
                                  {
                                      PReloadResult result = g_pRenderObjectLoader->ReloadFile(path);
                                      // The level's scenery is merged into blocks once: merged again, it shows.
                                      if (result.used && result.error.empty() && g_pLevel && g_pLevel->GetBranchRoot())
                                          g_pLevel->GetBranchRoot()->MergeStaticObjectsAgain();
                                      return result;
                                  }));
    g_watchTask->AddReader(Reader("sounds", [](const std::string& path) { return g_pAudio->ReloadFile(path); }));
    g_watchTask->AddReader(Reader("music", [](const std::string& path) { return g_musicTask->ReloadFile(path); }));
    g_watchTask->AddReader(Reader("weapons", [](const std::string& path) { return g_weaponsTask->ReloadFile(path); }));
    g_watchTask->AddReader(Reader("particles", [](const std::string& path)
                                  { return g_particlesTask->ReloadFile(path); }));
    g_watchTask->AddReader(Reader("key bindings", [](const std::string& path)
                                  { return g_inputTask->ReloadFile(path); }));
    g_watchTask->AddReader(Reader("the enemy table", [](const std::string& path)
                                  { return g_pEnemyTable->ReloadFile(path); }, true));
    // A level's script starts again with the level; an interface's script is handed its interfaces again.
    g_watchTask->AddReader({"scripts", [](const std::string& path, bool& restart)
                            {
                                std::vector<CPLuaScript*> rebuilt;
                                const PReloadResult result = g_pScriptManager->ReloadFile(path, &rebuilt);
                                for (CPLuaScript* script : rebuilt)
                                    if (script->GetKind() == kTaskLevel)
                                        restart = true;
                                    else if (script->GetKind() == kTaskInterface)
                                        AnnounceInterfacesTo(script);
                                return result;
                            }});
    // The running level's own file: the restart reads it.
    g_watchTask->AddReader({"the level", [](const std::string& path, bool& restart)
                            {
                                PReloadResult result;
                                result.used = g_pLevel && g_pLevel->IsRunning() &&
                                              IsSameGamePath(path, CPLevel::kLevelFolder + g_pLevel->GetFileName());
                                restart = result.used;
                                return result;
                            }});
    g_watchTask->SetLevelRestart([](std::string& file, std::string& error)
                                 {
                                     if (!g_pLevel || !g_pLevel->IsRunning())
                                         return false;
                                     file = CPLevel::kLevelFolder + g_pLevel->GetFileName();
                                     return g_pLevel->Restart(error);
                                 });
    g_pKernel->AddTask(g_watchTask);
}

void CPApplication::WriteAudioCapture()
{
    if (m_options.audioCapturePath.empty() || !g_pAudio)
        return;
    if (!g_pAudio->IsCapturing())
    {
        std::fprintf(stderr, "korvane: no sound was captured (--log - tells more)\n");
        return;
    }
    const std::vector<uint8_t> wave = g_pAudio->GetCaptureWave();
    std::FILE* file = std::fopen(m_options.audioCapturePath.c_str(), "wb");
    const bool written = file && std::fwrite(wave.data(), 1, wave.size(), file) == wave.size();
    if ((file ? std::fclose(file) : EOF) != 0 || !written)
    {
        std::fprintf(stderr, "korvane: cannot write the audio capture '%s': %s\n",
                     m_options.audioCapturePath.c_str(), std::strerror(errno));
        m_exitStatus = 1;
    }
}

void CPApplication::TearDown(PTearDown from)
{
    switch (from)
    {
    case PTearDown::T1:
        g_watchTask = nullptr;
        delete g_pFontManager;
        delete g_pLevel;
        delete g_pScriptManager;
        g_pAudio->ClearSounds();
        [[fallthrough]];
    case PTearDown::T2:
        g_inputTask = nullptr;
        g_particlesTask = nullptr;
        g_weaponsTask = nullptr;
        g_mainScript = nullptr;
        g_timerTask = nullptr;
        [[fallthrough]];
    case PTearDown::T3:
        CollectDeletedObjects();
        g_renderTask = nullptr;
        [[fallthrough]];
    case PTearDown::T4:
        g_pGameProgress->Save();
        g_musicTask = nullptr;
        CollectDeletedObjects();
        LogMessage(kLogProgress, "Vertices size - %d", static_cast<int>(GetVertexBufferBytes()));
        break;
    }
    // T5
    if (g_pKernel)
        g_pKernel->SetMessageSource(nullptr);
    delete g_pScriptManager;
    FlushScriptOutput();
    delete g_pKernel;
    delete g_pConfig;
    delete g_pMaterialManager;
    delete g_pRenderObjectLoader;
    delete g_pEnemyTable;
    WriteAudioCapture();
    delete g_pAudio;
    delete g_pGameProgress;
    delete g_pErrorBoard;
    // T6. A chain of owned objects goes one link per collection (an object, its material, the texture set,
    // the texture): collect until nothing waits, so only objects somebody still holds are reported as left.
    for (int round = 0; round < 66 && HasDeletedObjects(); ++round)
        CollectDeletedObjects();
    g_messagePump.reset();
    ShutdownVideo();
}

namespace
{
// Paths given on the command line are relative to where the player typed them, not to the game directory.
std::string Absolute(const std::string& path, const std::string& cwd)
{
    if (path.empty() || path == "-" || path.front() == '/')
        return path;
    return cwd + "/" + path;
}
} // namespace

int KorvaneMain(int argc, char** argv)
{
    BeginStartupTimes();
    PCommandLine options;
    std::string error;
    if (!ParseCommandLine(argc, argv, options, error))
    {
        std::fprintf(stderr, "korvane: %s\n", error.c_str());
        return 2;
    }
    if (options.showHelp)
    {
        std::fputs(CommandLineHelp("korvane").c_str(), stdout);
        return 0;
    }
    if (options.showVersion)
    {
        std::puts("korvane " KORVANE_VERSION);
        return 0;
    }

    char cwdBuffer[4096];
    const std::string cwd = getcwd(cwdBuffer, sizeof cwdBuffer) ? cwdBuffer : ".";
    options.logPath = Absolute(options.logPath, cwd);
    options.inputPath = Absolute(options.inputPath, cwd);
    options.recordPath = Absolute(options.recordPath, cwd);
    options.audioCapturePath = Absolute(options.audioCapturePath, cwd);
    for (PScreenshotRequest& shot : options.screenshots)
        shot.path = Absolute(shot.path, cwd);

    PDataSearch search;
    search.option = Absolute(options.dataDir, cwd);
    search.currentDir = cwd;
    search.programDir = ProgramDir();
    SetDialogsModuleDirs(ModuleDirs(search.programDir));
    search.installedDirs = InstalledDataDirs(search.programDir);
    const PDataChoice choice = ChooseGameDir(search);
    if (!choice.dir.empty() && chdir(choice.dir.c_str()) != 0)
    {
        std::fprintf(stderr, "korvane: cannot enter the game directory '%s'\n", choice.dir.c_str());
        return 1;
    }
    if (!options.logPath.empty() && !LogOpen(options.logPath))
    {
        std::fprintf(stderr, "korvane: cannot write the log file '%s'\n", options.logPath.c_str());
        return 1;
    }
    // The launcher needs a display for its dialogs and --start one for the game's window; only --headless
    // (and --exit, which opens nothing) run without.
    const bool needsDisplay = !options.exit && !options.headless;
    if (needsDisplay && (options.start ? !InitVideo(false, &error) : !InitDialogs()))
    {
        // Without its module the launcher can't be shown whatever the display (the loader said why).
        if (!options.start && !HasDialogsModule())
            std::fprintf(stderr, "korvane: the launcher can't be shown; --start skips it.\n");
        else
            std::fprintf(stderr,
                         "korvane: no display could be opened. --start skips the launcher but still needs a "
                         "display; --headless runs without one.\n");
        return 1;
    }
    if (choice.source == PDataSource::None)
    {
        const std::string message = NoGameDataMessage(choice);
        std::fprintf(stderr, "korvane: %s\n", message.c_str());
        if (needsDisplay)
            ShowErrorMessage("Korvane", message);
        return 1;
    }
    const bool writable = IsWritableDir(".");
    SetGamePaths(MakeGamePaths(choice, writable, XdgConfigHome(), XdgDataHome()));
    ReportGamePaths(GetGamePaths(), choice, writable);
    EnableTerminalReports(true);
    uint32_t seed = options.hasSeed ? options.seed : static_cast<uint32_t>(std::time(nullptr));
    if (!options.inputPath.empty())
    {
        g_replay = std::make_unique<PRecording>();
        if (!LoadRecording(options.inputPath, *g_replay, error))
        {
            std::fprintf(stderr, "korvane: %s\n", error.c_str());
            g_replay.reset();
            return 1;
        }
        seed = g_replay->seed;
    }
    SetCommandLine(options);
    SetScriptOutputEcho(options.echoScripts);
    SeedRandom(seed);
    CPGlobalTimer::SetFixedDelta(options.fixedDelta);

    int32_t status = 0;
    {
        CPApplication application(options, seed);
        status = application.Run();
    }
    ReportLiveObjects();
    CollectDeletedObjects();
    DestroyAllObjects(true);
    LogClose();
    return status;
}
