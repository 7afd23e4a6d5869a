import { useEffect, useState, type CSSProperties } from 'react';
import { GetNoteImageDataURL } from '../bridge/appBridge';
import { useNoteImages } from '../context/NoteImagesProvider';
import { useI18n } from '../context/LocaleProvider';

type ImageLoad = { status: 'loading' } | { status: 'loaded'; url: string } | { status: 'failed' };

const imageStyle: CSSProperties = {
  display: 'block',
  maxWidth: '100%',
  borderRadius: '8px',
  margin: '8px 0',
};

/** What a picture node shows in the editor and the read view. */
export function NoteImage({ assetId, altText }: { assetId: string; altText: string }) {
  const { t } = useI18n();
  const { noteId } = useNoteImages();
  const [load, setLoad] = useState<ImageLoad>({ status: 'loading' });

  useEffect(() => {
    let active = true;
    setLoad({ status: 'loading' });
    GetNoteImageDataURL(noteId, assetId)
      .then((url) => {
        if (active) {
          setLoad({ status: 'loaded', url });
        }
      })
      .catch((error: unknown) => {
        console.error('load note image failed', error);
        if (active) {
          setLoad({ status: 'failed' });
        }
      });
    return () => {
      active = false;
    };
  }, [noteId, assetId]);

  if (load.status === 'loaded') {
    return (
      <img
        src={load.url}
        alt={altText || t('image.altDefault')}
        style={imageStyle}
        // A stored file that is no picture the view can decode.
        onError={() => {
          console.error('load note image failed', new Error(`picture ${assetId} cannot be shown`));
          setLoad({ status: 'failed' });
        }}
      />
    );
  }
  return (
    <span className="quillmere-note-image-status" role={load.status === 'failed' ? 'alert' : 'status'}>
      {t(load.status === 'failed' ? 'image.loadFailed' : 'image.loading')}
    </span>
  );
}
