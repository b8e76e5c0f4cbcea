// <vorn-film>: the vornfilm film element. Importing the module defines it.

/** What the player found in a file: its chunks, and for a film its figures. */
export interface VornFilmInfo {
  version: string;
  fileSize: number;
  loadable: boolean;
  /** Why the file does not play; empty for a film that plays. */
  reason: string;
  /** For a file of another kind: what it is ("a GIF picture", ...). */
  kind?: string;
  /** For a file of another kind: what `vornfilm make` makes a film from ("gif", "png", "wav", ...). */
  makeFrom?: string;
  chunks: { tag: string; offset: number; size: number }[];
  /** The file's name, as given to open() or taken from src. */
  name?: string;
  frameCount?: number;
  /** As the film asks; 0 or less plays at 125 ms a frame. */
  framePeriodMs?: number;
  framesPerSecond?: number;
  pixelWidth?: number;
  pixelHeight?: number;
  displayWidth?: number;
  displayHeight?: number;
  bitsPerPixel?: number;
  xShift?: number;
  yShift?: number;
  paletteColours?: number;
  paletteEntry0?: string;
  paletteEntry1?: string;
  bodyFlagBit2?: number;
  bodyFlagBit3?: number;
  soundTable?: 'WAV1' | 'WAV2' | 'WAV3' | null;
  sounds?: {
    kind: 'vidc' | 'adpcm' | 'pcm' | 'unknown';
    rate: number;
    samples: number;
    channels: number;
    bitsPerSample: number;
    seconds: number;
  }[];
  soundtrack?: { framesWithEvents: number; events: number };
}

export interface VornFilmErrorDetail {
  /** One line for a person, with the command that makes a film of the file where there is one. */
  message: string;
  /** null when the file did not arrive at all. */
  info: VornFilmInfo | null;
}

/** The element's own events; the others are those of every HTML element. */
export interface VornFilmEventMap {
  load: CustomEvent<VornFilmInfo>;
  error: CustomEvent<VornFilmErrorDetail>;
  frame: CustomEvent<{ frame: number }>;
  play: Event;
  pause: Event;
  ended: Event;
  volumechange: Event;
  ratechange: Event;
}

export class VornFilmElement extends HTMLElement {
  /** Settles once the player has started and src (if any) was tried. */
  readonly ready: Promise<void>;

  /** The film's address; setting it loads the film. Reflects the attribute. */
  src: string;
  autoplay: boolean;
  controls: boolean;
  loop: boolean;
  muted: boolean;
  /** 0 to 1. */
  volume: number;
  /** 0.25 to 4; the sound is heard from 0.5 to 2. */
  speed: number;
  /** "fit": the film fills its space; "1:1": one film pixel per screen pixel. */
  fit: 'fit' | '1:1';
  /** The frame on show, from 0; setting it seeks. */
  frame: number;
  readonly frameCount: number;
  /** The period the film asks for, in milliseconds (0 before a film loads). */
  readonly periodMs: number;
  readonly playing: boolean;
  readonly paused: boolean;
  /** A film is open and plays. */
  readonly loaded: boolean;
  /** The last file's figures, or null before one (or after a file that did not arrive). */
  readonly info: VornFilmInfo | null;
  /** "audio" while the pictures follow the sound's clock, else "wall". */
  readonly pacing: 'audio' | 'wall';

  play(): void;
  pause(): void;
  /** Shows frame `frame` (held within the film); playing goes on from there. */
  seek(frame: number): void;
  /** Opens a film from its bytes; true when it plays. Throws before `ready`. */
  open(bytes: Uint8Array, name?: string): boolean;
  /** The frame on show as a PNG at display size. */
  toBlob(): Promise<Blob | null>;

  addEventListener<K extends keyof VornFilmEventMap>(
    type: K,
    listener: (this: VornFilmElement, event: VornFilmEventMap[K]) => unknown,
    options?: boolean | AddEventListenerOptions,
  ): void;
  addEventListener<K extends keyof HTMLElementEventMap>(
    type: K,
    listener: (this: VornFilmElement, event: HTMLElementEventMap[K]) => unknown,
    options?: boolean | AddEventListenerOptions,
  ): void;
  addEventListener(
    type: string,
    listener: EventListenerOrEventListenerObject,
    options?: boolean | AddEventListenerOptions,
  ): void;
  removeEventListener<K extends keyof VornFilmEventMap>(
    type: K,
    listener: (this: VornFilmElement, event: VornFilmEventMap[K]) => unknown,
    options?: boolean | EventListenerOptions,
  ): void;
  removeEventListener<K extends keyof HTMLElementEventMap>(
    type: K,
    listener: (this: VornFilmElement, event: HTMLElementEventMap[K]) => unknown,
    options?: boolean | EventListenerOptions,
  ): void;
  removeEventListener(
    type: string,
    listener: EventListenerOrEventListenerObject,
    options?: boolean | EventListenerOptions,
  ): void;
}

declare global {
  interface HTMLElementTagNameMap {
    'vorn-film': VornFilmElement;
  }
}
