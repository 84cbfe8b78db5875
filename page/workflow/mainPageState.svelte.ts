// The state of the tool's one screen: which screen shows, the batch and the position in it,
// the start-up sequence, and the moves between photos and screens. MainPage renders it and
// forwards clicks and key presses to it.

import { fromStore, get } from 'svelte/store';
import type { CropRect } from '../crop/cropRect';
import type { PhotoImage } from '../analysis/types';
import type { PhotoFacts } from '../checks/photoFacts';
import { isButton, isTextField } from '../keyboard/keyTarget';
import { headRuleOf } from '../settings/framingPresets';
import { chooseFolder, loadRecentFolders, recentFoldersStore, remember } from '../settings/recentFolders';
import { loadSettings, settingsFileProblem, settingsStore } from '../settings/settings';
import { plainReason } from '../host/failureText';
import { folderFailure } from './folderDrop';
import { openEarly } from '../preparation/openedEarly';
import { countSaved, listPhotos, skipEntry, skippedPhotos, withEntry, type PhotoEntry } from '../batch/batch';
import { chipNames, failedChips, photoChecks } from '../checks/photoChecks';
import { doubtsOnScreen } from '../checks/cropDoubts';
import { rosterProposal } from '../naming/roster';
import type { Proposal } from '../naming/naming';
import { startView, type OverviewView } from '../batch/overviewFocus';
import type { SaveAllItem } from '../batch/saveAllPlan';
import { createSaveAll, type SaveAllStatus } from '../batch/saveAllSure';
import { rosterOf, rosterOfSettings, type RosterInUse } from '../naming/rosterInUse';
import { emptyBatch, type BatchState } from '../batch/batchState';
import { waitingProposals } from '../batch/proposals';
import { unpackedFacts } from '../batch/keptFacts';
import { PhotoCache, preparePhoto } from '../preparation/photoCache';
import { showPhoto } from '../preparation/showPhoto';
import { BatchPreparation } from '../preparation/batchPreparation';
import { preparationProgress } from '../preparation/preparationProgress';
import { photoScreenOf } from './photoScreen';
import { createSaving, type OverwriteQuestion, type SavedOutput, type WrittenFile } from '../output/saving';
import { outputRequestOf, type OutputRequest } from '../output/outputRequest';
import { savedNoteOf } from '../output/savedNote';
import { setUpAnalysis } from '../preparation/analysisThread';

export type ScreenState = 'booting' | 'first-run' | 'idle' | 'cropping' | 'overview' | 'done';

export const photoFolderTitle = 'Choose the folder with the photos to crop';
export const startMessage = 'Pick a folder of photos to get started.';
export const emptyFolderMessage = 'No JPG or PNG files in that folder — pick another one.';

export class MainPageState {
  state = $state<ScreenState>('booting');
  /** Once an empty folder was chosen, the idle screen keeps saying so for the rest of the run. */
  idleMessage = $state(startMessage);
  /** Why the settings are back to their defaults, on the first screen: the file could not be read. */
  settingsNotice = $state<string | null>(null);
  /** What went wrong when start-up or a listing failed; cleared when the next folder prompt answers. */
  failureMessage = $state<string | null>(null);
  /** The batch: its photos and the roster its names come from; replaced here alone. */
  batch = $state.raw<BatchState>(emptyBatch);
  photos = $derived(this.batch.photos);
  /** The roster the settings name, in force for the next batch; read at start and at every "Save settings". */
  roster = $state.raw<RosterInUse>({ kind: 'none' });
  /** Set before a photo has loaded, so moves step from the newest position. */
  currentIndex = $state(0);
  image = $state.raw<PhotoImage | null>(null);
  /** A placeholder until the first photo's proposed crop replaces it. */
  crop = $state.raw<CropRect>({ x: 0, y: 0, width: 3, height: 4 });
  proposedCrop = $state.raw<CropRect>({ x: 0, y: 0, width: 3, height: 4 });
  faceFound = $state(true);
  /** What the photo checks read of the photo on screen; measured once, each crop checked against them. */
  facts = $state.raw<PhotoFacts | null>(null);
  /** Why the proposed crop of the photo on screen needs a look. */
  doubts = $state.raw<readonly string[]>([]);
  name = $state('');
  /** Why the photo at `currentIndex` could not be opened; shown in place of "Loading photo…". */
  photoFailure = $state<string | null>(null);
  /** Why the last save failed, above the save bar until the next save or move. */
  saveFailure = $state<string | null>(null);
  faceDetectionReady = $state(false);
  /** The models are still being set up; a photo's analysis waits for them. */
  visionSettingUp = $state(true);
  /** The settings screen was opened from the header, over whatever screen was showing. */
  settingsOpen = $state(false);
  /** The open overwrite question: the file, and the photo, crop and name it was asked for. */
  pendingOverwrite = $state.raw<OverwriteQuestion | null>(null);
  /** Set while an output is rendered and written; Save, Skip and the moves wait for it. */
  saving = $state(false);
  /**
   * "Replaced 1046.jpg" after a save that took an existing file's place, or "Saved 1042.jpg at
   * quality 71 to fit 240 KB"; the next save replaces or clears it.
   */
  savedNote = $state.raw<{ text: string } | null>(null);
  /** How the overview was left (filter, focus, scroll, holds), so the editor's G comes back to it. */
  overviewView = $state.raw<OverviewView>(startView);
  /** "Save all sure photos": the run under way, or how the last one ended. */
  saveAllStatus = $state.raw<SaveAllStatus | null>(null);

  readonly #settings = fromStore(settingsStore);
  readonly #recentFolders = fromStore(recentFoldersStore);
  /** The last photo folders chosen, newest first, for the idle screen to offer again. */
  readonly recentPhotoFolders = $derived(this.#recentFolders.current.photos);
  /** Each path written in this batch: which photo wrote it last and who the file was then. */
  #writtenFiles = new Map<string, WrittenFile>();

  #proposalFor(fileName: string) {
    return rosterProposal(fileName, this.#settings.current.renameRule, rosterOf(this.batch.roster));
  }

  // Its own value, so a batch replaced for a status change leaves the names below worked out.
  readonly #batchRoster = $derived(this.batch.roster);
  /** The name proposal for a source file under the roster and the rule in force, each worked out once. */
  readonly proposeName = $derived.by(() => {
    const rule = this.#settings.current.renameRule;
    const roster = rosterOf(this.#batchRoster);
    const known = new Map<string, Proposal>();
    return (fileName: string): Proposal => {
      let proposal = known.get(fileName);
      if (proposal === undefined) {
        proposal = rosterProposal(fileName, rule, roster);
        known.set(fileName, proposal);
      }
      return proposal;
    };
  });

  /** Settles once the model set-up has ended, however it ended. */
  #visionSetUp: Promise<void> = Promise.resolve();

  readonly cache = new PhotoCache(
    (index, stillWanted) =>
      // What the editor will show becomes the photo's proposal, also in the batch's overview.
      this.#preparation.followForeground(
        index,
        preparePhoto(this.photos[index].path, () => this.outputSize, this.#visionSetUp, stillWanted, undefined, () =>
          headRuleOf(this.#settings.current),
        ),
      ),
    {
      isOnScreen: (image) => image === this.image,
      // The photo on screen and the one after it; the rest were passed over.
      isWanted: (index) => this.state === 'cropping' && index - this.currentIndex >= 0 && index - this.currentIndex <= 1,
    },
  );
  /** Every photo of the batch prepared, in the background and as shown, with the person's crops. */
  readonly #preparation: BatchPreparation = new BatchPreparation(
    {
      proposals: () => this.batch.proposals,
      setProposals: (proposals) => (this.batch = { ...this.batch, proposals }),
      path: (index) => this.photos[index].path,
      currentIndex: () => this.currentIndex,
      imageOnScreen: () => this.image,
      saving: () => this.saving,
      output: () => this.outputSize,
      headRule: () => headRuleOf(this.#settings.current),
      modelsSetUp: () => this.#visionSetUp,
    },
    this.cache,
  );
  readonly #screen = photoScreenOf(this, (fileName) => this.#proposalFor(fileName).name);
  readonly #saves = createSaving({
    onScreen: () =>
      this.image
        ? { index: this.currentIndex, image: this.image, crop: this.crop, path: this.photos[this.currentIndex].path }
        : null,
    currentIndex: () => this.currentIndex,
    name: () => this.name,
    settings: () => this.#settings.current,
    isSaving: () => this.saving,
    setSaving: (saving) => (this.saving = saving),
    question: () => this.pendingOverwrite,
    setQuestion: (question) => (this.pendingOverwrite = question),
    writtenFile: (path) => this.#writtenFiles.get(path) ?? null,
    markSaved: (index, saved) => {
      this.#recordSave(index, saved, this.facts, 'hand');
      const note = savedNoteOf(saved);
      this.savedNote = note === null ? null : { text: note };
    },
    setSaveFailure: (message) => (this.saveFailure = message),
    nextPhoto: () => this.nextPhoto(),
  });
  readonly #saveAll = createSaveAll({
    settings: () => this.#settings.current,
    photoPath: (index) => this.photos[index].path,
    isSaving: () => this.saving,
    setSaving: (saving) => (this.saving = saving),
    status: () => this.saveAllStatus,
    setStatus: (status) => (this.saveAllStatus = status),
    markSavedAsSure: (index, saved) => {
      const proposal = this.batch.proposals[index];
      this.#recordSave(index, saved, proposal?.kind === 'prepared' && proposal.facts ? unpackedFacts(proposal.facts) : null, 'sure');
    },
    markTaken: (index, fileName) => {
      this.batch = { ...this.batch, photos: withEntry(this.photos, index, { takenName: fileName }) };
    },
  });

  /**
   * A written save in the batch's record: status saved, the warnings its crop was saved with, how
   * it was saved, and its files kept for the next conflict test.
   */
  #recordSave(index: number, saved: SavedOutput, facts: PhotoFacts | null, savedBy: 'hand' | 'sure'): void {
    const { savedAs, replaced, lowered } = saved;
    const warnings = chipNames(failedChips(photoChecks(facts, saved.crop, this.outputSize)));
    const change = { status: 'saved' as const, savedAs, savedWarnings: warnings, replaced, lowered: lowered ?? undefined, savedBy, takenName: undefined };
    this.batch = { ...this.batch, photos: withEntry(this.photos, index, change) };
    for (const file of [saved, saved.sheet]) if (file) this.#writtenFiles.set(file.path, { index, identity: file.identity });
  }

  /** Where the outputs go, as the settings in force say. */
  destination = $derived(this.#settings.current.destinationDir);
  outputSize = $derived({ width: this.#settings.current.outputWidth, height: this.#settings.current.outputHeight });
  aspect = $derived(this.outputSize.width / this.outputSize.height);
  /** The failed checks of the photo on screen as it is cropped now, one chip per label. */
  chips = $derived(this.image ? failedChips(photoChecks(this.facts, this.crop, this.outputSize)) : []);
  /** The doubts about the proposal, while the crop on screen is still the proposal. */
  doubtsShown = $derived(this.image ? doubtsOnScreen(this.doubts, this.crop, this.proposedCrop) : []);
  current = $derived<PhotoEntry | null>(this.photos[this.currentIndex] ?? null);
  /** What a save of the crop on screen would render now; the same request is rendered ahead. */
  outputRequest = $derived<OutputRequest | null>(
    this.image && this.current ? outputRequestOf(this.current.path, this.crop, this.#settings.current) : null,
  );
  savedCount = $derived(countSaved(this.photos));
  /** "Preparing 37 of 412" while the batch's photos are still being prepared. */
  preparing = $derived(preparationProgress(this.batch.proposals));
  skippedPhotos = $derived(skippedPhotos(this.photos));
  /** A word under the name field while it holds a proposal that lost the dots it started with. */
  nameNote = $derived.by(() => {
    const entry = this.current;
    if (this.image === null || entry === null || entry.savedAs !== null) return null;
    const proposal = this.#proposalFor(entry.fileName);
    return proposal.note !== null && proposal.name === this.name ? proposal.note : null;
  });
  /** The overwrite question or the settings screen is up: the rest of the page is inert. */
  overlayOpen = $derived(this.pendingOverwrite !== null || this.settingsOpen || this.state === 'first-run');

  /**
   * Starts setting up the models, then reads the settings and goes on to the photo folder or the
   * first run without waiting for the models.
   */
  async start(): Promise<void> {
    this.#visionSetUp = setUpAnalysis(() => (this.faceDetectionReady = true)).then(() => {
      this.visionSettingUp = false;
    });
    let settingsFailure: string | null = null;
    try {
      settingsStore.set(await loadSettings());
      await loadRecentFolders();
      this.roster = await rosterOfSettings(get(settingsStore));
      const problem = await settingsFileProblem();
      // A file kept aside leaves defaults behind: the first run says why. One that cannot even
      // be read cannot be saved over, so the tool goes on without settings, as after a failed read.
      if (problem?.canSave) this.settingsNotice = problem.message;
      else if (problem) settingsFailure = problem.message;
    } catch (error) {
      console.error('settings unavailable', error);
      settingsFailure = `Could not read the settings: ${plainReason(error)}`;
    }
    if (settingsFailure !== null) {
      // The first run could never be saved with the settings file unusable; let the user crop anyway.
      this.failureMessage = settingsFailure;
      this.state = 'idle';
    } else if (get(settingsStore).destinationDir) {
      await this.chooseFolder();
    } else {
      this.state = 'first-run';
    }
  }

  /** Settles once the model set-up has ended. */
  visionSetUpEnded(): Promise<void> {
    return this.#visionSetUp;
  }

  /** Asks for a folder of photos and starts a batch with them; the screen waits while the dialog is open. */
  async chooseFolder(): Promise<void> {
    let folder: string | null;
    try {
      folder = await chooseFolder('photos', photoFolderTitle);
    } catch (error) {
      this.#fail('folder dialog failed', `Could not open the folder dialog: ${plainReason(error)}`, error);
      return;
    }
    this.failureMessage = null;
    if (typeof folder !== 'string') {
      this.state = 'idle';
      return;
    }
    await this.#startBatch(folder, (error) =>
      this.#fail('folder listing failed', `Could not read that folder: ${plainReason(error)}`, error),
    );
  }

  /**
   * A folder dropped on the window or picked from the recent ones: a batch of it, as if chosen.
   * One that cannot be listed leaves a batch on screen as it was; the reason is given back to be
   * said, and the idle screen says it itself.
   */
  async openFolder(folder: string): Promise<string | null> {
    if (this.saving) return null;
    let failure: string | null = null;
    const opened = await this.#startBatch(folder, (error) => {
      failure = folderFailure(folder, error);
      if (this.state === 'idle') this.#fail('folder listing failed', failure, error);
      else console.error('folder listing failed', error);
    });
    if (opened) await remember('photos', folder);
    return this.state === 'idle' ? null : failure;
  }

  /** Lists the folder and shows its first photo; false when it could not be read, after `failed`. */
  async #startBatch(folder: string, failed: (error: unknown) => void): Promise<boolean> {
    let photos: PhotoEntry[];
    try {
      photos = await listPhotos(folder, (first) => openEarly(first));
    } catch (error) {
      failed(error);
      return false;
    }
    this.failureMessage = null;
    this.batch = { photos, roster: this.roster, proposals: waitingProposals(photos.length) };
    this.#writtenFiles = new Map();
    this.overviewView = startView;
    this.saveAllStatus = null;
    // The old batch's photos go, and no load still under way for them can land in this one.
    this.image = null;
    this.cache.clear();
    this.#preparation.startBatch(photos.length);
    if (photos.length === 0) {
      this.idleMessage = emptyFolderMessage;
      this.state = 'idle';
      return true;
    }
    this.state = 'cropping';
    await this.showPhoto(0);
    return true;
  }

  showPhoto(index: number): Promise<void> {
    this.#preparation.photoLeaving();
    return showPhoto(index, this.cache, this.#screen).finally(() => this.#preparation.photoShown());
  }

  /** A key, pointer or wheel event anywhere on the page: the background holds off for a moment. */
  noteActivity(): void {
    this.#preparation.noteInput();
  }

  /** Save: writes the photo on screen, or asks first when its file exists. */
  savePhoto(): Promise<void> {
    return this.#saves.savePhoto();
  }

  /** Settles once no save is under way. */
  async savesSettled(): Promise<void> {
    await this.#saveAll.settled();
    await this.#saves.settled();
  }

  /** The window is closing: a run of "Save all sure photos" stops after the file being written, and every save ends first. */
  beforeClose(): Promise<void> {
    this.#saveAll.cancel();
    return this.savesSettled();
  }

  /** The overview of the whole batch, its focus on the photo the editor was on. */
  openOverview(): void {
    if (this.saving || (this.state !== 'cropping' && this.state !== 'done')) return;
    if (this.state === 'cropping') this.overviewView = { ...this.overviewView, focus: this.currentIndex };
    // The thumbnail of a crop just set is drawn while its picture is still open.
    this.#preparation.photoLeaving();
    this.state = 'overview';
  }

  /** A photo opened from the overview becomes the current photo of the batch, in the editor. */
  openPhoto(index: number): void {
    if (this.state !== 'overview' || this.saving || index < 0 || index >= this.photos.length) return;
    this.overviewView = { ...this.overviewView, focus: index };
    this.state = 'cropping';
    void this.showPhoto(index);
  }

  setOverviewView(view: OverviewView): void {
    this.overviewView = view;
  }

  /** "Save all sure photos": writes the planned photos one after another; the rest stay to do. */
  saveAllSure(items: readonly SaveAllItem[]): Promise<void> {
    return this.state === 'overview' ? this.#saveAll.start(items) : Promise.resolve();
  }

  /** The progress line's Cancel: the run stops after the file being written. */
  cancelSaveAll(): void {
    this.#saveAll.cancel();
  }

  /** The overwrite question's answers; while a write runs they do nothing. */
  overwrite(): Promise<void> {
    return this.#saves.overwrite();
  }

  keepBoth(): Promise<void> {
    return this.#saves.keepBoth();
  }

  cancelOverwrite(): void {
    this.#saves.cancelOverwrite();
  }

  /** Also the move after a finished write, which clears `saving` before it calls this. */
  nextPhoto(): void {
    if (this.saving) return;
    const next = this.currentIndex + 1;
    if (next >= this.photos.length) this.state = 'done';
    else void this.showPhoto(next);
  }

  // While a write runs the batch stays on the photo being written, so it moves on once, after the write.
  previousPhoto(): void {
    if (this.saving) return;
    if (this.currentIndex > 0) void this.showPhoto(this.currentIndex - 1);
  }

  skipPhoto(): void {
    if (this.saving) return;
    this.batch = { ...this.batch, photos: skipEntry(this.photos, this.currentIndex) };
    this.nextPhoto();
  }

  /** Back from the summary to the last photo; statuses stay as they were. */
  goBack(): void {
    // The batch goes on: its names now come from the roster in force.
    this.batch = { ...this.batch, roster: this.roster };
    this.state = 'cropping';
    void this.showPhoto(this.photos.length - 1);
  }

  /** The crop editor's and the crop keys' new crop of the photo on screen. */
  setCrop(crop: CropRect): void {
    this.crop = crop;
    this.#preparation.cropOnScreen(this.currentIndex, crop, this.proposedCrop);
  }

  /** The name field's text as typed. */
  setName(name: string): void {
    this.name = name;
  }

  /** The roster of the settings just saved; the batch on screen takes it unless it has finished. */
  useRoster(roster: RosterInUse): void {
    this.roster = roster;
    if (this.state === 'cropping' || this.state === 'overview') this.batch = { ...this.batch, roster };
  }

  openSettings(): void {
    this.settingsOpen = true;
  }

  onSettingsClosed(saved: boolean): void {
    if (this.state === 'first-run') {
      // The settings screen stays up until the photo folder prompt has answered.
      void this.chooseFolder();
      return;
    }
    this.settingsOpen = false;
    if (!saved) return;
    // Size, aspect and naming rule may have changed: photos are prepared again for the new ones,
    // now while cropping, and at "Go back" on the summary.
    if (this.state !== 'cropping') this.image = null;
    this.cache.clear();
    this.#preparation.settingsSaved();
    if (this.state === 'cropping') void this.showPhoto(this.currentIndex);
  }

  handleKey(event: KeyboardEvent): void {
    if (this.state !== 'cropping' || this.pendingOverwrite !== null || this.settingsOpen) return;
    if (event.key === 'Enter' && isButton(event.target)) {
      // A focused button (Skip, Settings) is pressed by Enter as on any desktop; a held key
      // presses it once.
      if (event.repeat) event.preventDefault();
      return;
    }
    if (event.key === 'Enter') {
      // Enter saves, also from the name field. A held key repeats: only the first press saves,
      // so no photo is written unseen.
      event.preventDefault();
      if (!event.repeat) void this.savePhoto();
      return;
    }
    if (isTextField(event.target)) return;
    if ((event.key === 'g' || event.key === 'G' || event.key === 'Escape') && !event.ctrlKey && !event.altKey && !event.metaKey) {
      event.preventDefault();
      this.openOverview();
    } else if (event.key === 's' || event.key === 'S') {
      if (!event.repeat) this.skipPhoto();
    } else if (isPlainKey(event, 'ArrowLeft')) this.previousPhoto();
    else if (isPlainKey(event, 'ArrowRight')) this.nextPhoto();
  }

  #fail(logText: string, message: string, error: unknown): void {
    console.error(logText, error);
    this.failureMessage = message;
    this.state = 'idle';
  }
}

/** The key without Shift or Alt, which move the crop instead. */
function isPlainKey(event: KeyboardEvent, key: string): boolean {
  return event.key === key && !event.shiftKey && !event.altKey;
}
